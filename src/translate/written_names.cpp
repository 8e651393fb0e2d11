#include "translate/written_names.hpp"

#include <algorithm>
#include <string>

#include "types/number_text.hpp"
#include "types/white_space.hpp"

#include "types/excerpt.hpp"

namespace tessaro_translate {

tessaro_error::TessaroError unwritable_name(std::string_view what, std::string_view name, std::string_view format,
                                            std::string_view reason) {
  std::string text = "cannot write the ";
  text += what;
  text += " '";
  tessaro_types::append_excerpt(text, name);
  text += "' to an ";
  text += format;
  text += " file";
  if (!reason.empty()) {
    text += ": ";
    text += reason;
  }
  return tessaro_error::TessaroError(tessaro_error::ErrorKind::Translation, std::move(text));
}

void check_model_name(std::string_view name, std::string_view format) {
  if (name.find_first_of("\n\r") != std::string_view::npos) throw unwritable_name("model name", name, format);
}

void refuse_non_finite(double value, std::string_view format) {
  std::string text = "cannot write the non-finite coefficient ";
  tessaro_types::append_plain(text, value);
  text += " to an ";
  text += format;
  text += " file";
  throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Translation, std::move(text));
}

bool is_one_word(std::string_view name) noexcept {
  // Most names are of printable ASCII characters, none of them white space.
  if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7f; })) return true;
  std::string_view rest = name;
  return !name.empty() && tessaro_types::next_word(rest).size() == name.size();
}

}  // namespace tessaro_translate
