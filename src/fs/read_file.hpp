// Reading a translator's text from a file.
#pragma once

#include <string>

#include "fs/file_calls.hpp"

namespace tessaro_fs {

// The whole content of the file at `path`, which must be UTF-8; the file is opened for reading
// only and closed on every path. Compression errors: the system's text "{} (os error {})" (a
// directory gives "Is a directory"), "stream did not contain valid UTF-8", and "file name
// contained an unexpected NUL byte" for a path holding one (nothing is opened then). A system call
// that a signal interrupts is retried after `interrupted`, which also runs every `kFileChunk`
// bytes read.
std::string read_text_file(const std::string& path, const Interrupted& interrupted = {});

}  // namespace tessaro_fs
