#include "translate/written_names.hpp"

#include <string>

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

}  // namespace tessaro_translate
