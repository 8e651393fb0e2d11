// Writing a translator's text to a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "translate/file_calls.hpp"

namespace tessaro_translate {

// Creates the file at `path`, or truncates it, with the permission bits 0o666 before the
// process's file-creation mask, writes `text` whole and closes it. Translation errors: the
// system's text "{} (os error {})", "failed to write whole buffer" when the system takes no more
// bytes, and "file name contained an unexpected NUL byte" for a path holding one (no file is
// touched then). A system call that a signal interrupts is retried after `interrupted`.
void write_text_file(std::string_view text, const std::string& path, const Interrupted& interrupted = {});

// What a translator's `back_translate` returns: the text when no path is given; otherwise the
// text written to the file at `path` and nothing.
std::optional<std::string> text_or_file(std::string text, const std::optional<std::string>& path);

}  // namespace tessaro_translate
