#include "translate/text_file.hpp"

#include "error/error.hpp"
#include "fs/read_file.hpp"
#include "fs/write_file.hpp"
#include "types/unicode.hpp"

namespace tessaro_translate {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

// What `act` returns; a failure of the file routines is raised as an error of `kind` with its text.
template <class Act>
auto reported_as(ErrorKind kind, const Act& act) {
  try {
    return act();
  } catch (const tessaro_fs::FileError& error) {
    throw TessaroError(kind, error.what());
  }
}

}  // namespace

std::string read_text_file(const std::string& path, const tessaro_fs::Interrupted& interrupted) {
  std::string text = reported_as(ErrorKind::Compression, [&] { return tessaro_fs::read_file(path, interrupted); });
  if (!tessaro_types::is_utf8(text)) throw TessaroError(ErrorKind::Compression, "stream did not contain valid UTF-8");
  return text;
}

void write_text_file(std::string_view text, const std::string& path, const tessaro_fs::Interrupted& interrupted) {
  reported_as(ErrorKind::Translation, [&] { tessaro_fs::write_file(text, path, interrupted); });
}

std::optional<std::string> text_or_file(std::string text, const std::optional<std::string>& path) {
  if (!path) return text;
  write_text_file(text, *path);
  return std::nullopt;
}

}  // namespace tessaro_translate
