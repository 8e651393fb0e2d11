#include "translate/lp/translator.hpp"

#include "translate/lp/builder.hpp"
#include "translate/lp/reader.hpp"
#include "translate/lp/writer.hpp"
#include "fs/write_file.hpp"

namespace tessaro_translate::lp {

tessaro_core::Model LpTranslator::translate(std::string text) { return build_lp_model(read_lp(text)); }

std::optional<std::string> LpTranslator::back_translate(const tessaro_core::Model& model,
                                                        std::optional<std::string> path) {
  return tessaro_fs::text_or_file(build_string(model), path);
}

std::string LpTranslator::build_string(const tessaro_core::Model& model) { return build_lp_string(model); }

void LpTranslator::write_file(std::string text, const std::string& path) { tessaro_fs::write_text_file(text, path); }

}  // namespace tessaro_translate::lp
