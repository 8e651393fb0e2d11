// Reading a whole file.
#pragma once

#include <string>

#include "fs/file_calls.hpp"

namespace tessaro_fs {

// The whole content of the file at `path`, whatever size the system reports for it; the file is
// opened for reading only and closed on every path. FileError: the system's text "{} (os error
// {})" (a directory gives "Is a directory"), and "file name contained an unexpected NUL byte" for a
// path holding one (nothing is opened then). A system call that a signal interrupts is retried
// after `interrupted`, which also runs every `kFileChunk` bytes read.
std::string read_file(const std::string& path, const Interrupted& interrupted = {});

}  // namespace tessaro_fs
