#include "translate/lp/translator.hpp"

#include "translate/lp/builder.hpp"
#include "translate/lp/reader.hpp"
#include "translate/lp/writer.hpp"
#include "translate/text_file.hpp"

namespace tessaro_translate::lp {

tessaro_core::Model LpTranslator::translate(std::string text) {
  ParsedLp lp = read_lp(text);
  // The record holds nothing of the text: its memory goes before the model's is taken.
  std::string().swap(text);
  return build_lp_model(std::move(lp));
}

std::optional<std::string> LpTranslator::back_translate(const tessaro_core::Model& model,
                                                        std::optional<std::string> path) {
  return text_or_file(build_string(model), path);
}

std::string LpTranslator::build_string(const tessaro_core::Model& model) { return build_lp_string(model); }

void LpTranslator::write_file(std::string text, const std::string& path) { write_text_file(text, path); }

}  // namespace tessaro_translate::lp
