#include "translate/text_file.hpp"

#include <algorithm>

#include "error/error.hpp"
#include "fs/read_file.hpp"
#include "fs/write_file.hpp"
#include "types/unicode.hpp"

namespace tessaro_translate {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

// `path` as a note shows it: each ill-formed piece of its bytes as U+FFFD, as Python's "replace"
// decoding shows it.
std::string shown_path(std::string_view path) {
  std::string out;
  while (const auto error = tessaro_types::utf8_error(path)) {
    out += path.substr(0, error->valid_up_to);
    tessaro_types::append_utf8(out, U'\uFFFD');
    path.remove_prefix(std::min(path.size(), error->valid_up_to + error->error_len.value_or(path.size())));
  }
  return out += path;
}

// What `act` returns; a failure of the file routines is raised as an error of `kind` with its text,
// and a note that names the call (`doing`: "read", "write") and the path.
template <class Act>
auto reported_as(ErrorKind kind, std::string_view doing, const std::string& path, const Act& act) {
  try {
    return act();
  } catch (const tessaro_fs::FileError& error) {
    TessaroError reported(kind, error.what());
    reported.add_note("could not " + std::string(doing) + " the file '" + shown_path(path) + "': " + error.what());
    throw reported;
  }
}

}  // namespace

std::string read_text_file(const std::string& path, const tessaro_fs::Interrupted& interrupted) {
  std::string text = reported_as(ErrorKind::Compression, "read", path, [&] { return tessaro_fs::read_file(path, interrupted); });
  if (!tessaro_types::is_utf8(text)) throw TessaroError(ErrorKind::Compression, "stream did not contain valid UTF-8");
  return text;
}

void write_text_file(std::string_view text, const std::string& path, const tessaro_fs::Interrupted& interrupted) {
  reported_as(ErrorKind::Translation, "write", path, [&] { tessaro_fs::write_file(text, path, interrupted); });
}

std::optional<std::string> text_or_file(std::string text, const std::optional<std::string>& path) {
  if (!path) return text;
  write_text_file(text, *path);
  return std::nullopt;
}

}  // namespace tessaro_translate
