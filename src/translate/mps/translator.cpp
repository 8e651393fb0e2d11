/*
 * Chains the MPS reader, model builder and writer into conversions both ways, with no state kept
 * between calls.
 */
#include "translate/mps/translator.hpp"

#include "translate/mps/builder.hpp"
#include "translate/mps/reader.hpp"
#include "translate/mps/writer.hpp"
#include "translate/text_file.hpp"

namespace tessaro_translate::mps {

tessaro_core::Model MpsTranslator::translate(std::string text) {
  // Moved, as a copy left here would outlive the reader's early freeing of the text.
  return build_mps_model(read_mps_consuming(std::move(text)));
}

std::optional<std::string> MpsTranslator::back_translate(const tessaro_core::Model& model,
                                                         std::optional<std::string> path) {
  // The text is built in full first, so a refused model throws before `path` is used.
  return text_or_file(build_string(model), path);
}

std::string MpsTranslator::build_string(const tessaro_core::Model& model) { return build_mps_string(model); }

void MpsTranslator::write_file(std::string text, const std::string& path) { write_text_file(text, path); }

}  // namespace tessaro_translate::mps
