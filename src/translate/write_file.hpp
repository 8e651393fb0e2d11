// Writing a translator's text to a file.
#pragma once

#include <string>
#include <string_view>

namespace tessaro_translate {

// Creates the file at `path`, or truncates it, with the permission bits 0o666 before the
// process's file-creation mask, writes `text` whole and closes it. Translation errors: the
// system's text "{} (os error {})", "failed to write whole buffer" when the system takes no more
// bytes, and "file name contained an unexpected NUL byte" for a path holding one (no file is
// touched then).
void write_text_file(std::string_view text, const std::string& path);

}  // namespace tessaro_translate
