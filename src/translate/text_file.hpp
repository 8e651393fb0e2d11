// A translator's text in a file: the file routines, with their failures reported as the
// translators' own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fs/file_calls.hpp"

namespace tessaro_translate {

// The text of the file at `path`, read as `tessaro_fs::read_file` reads it, which must be UTF-8.
// Compression errors: the file routines' texts, and "stream did not contain valid UTF-8".
std::string read_text_file(const std::string& path, const tessaro_fs::Interrupted& interrupted = {});

// Writes `text` to the file at `path` as `tessaro_fs::write_file` writes it. Translation errors:
// the file routines' texts.
void write_text_file(std::string_view text, const std::string& path, const tessaro_fs::Interrupted& interrupted = {});

// What a translator's `back_translate` returns: the text when no path is given; otherwise the
// text written to the file at `path` and nothing.
std::optional<std::string> text_or_file(std::string text, const std::optional<std::string>& path);

}  // namespace tessaro_translate
