#include "translate/mps/translator.hpp"

#include "translate/mps/builder.hpp"
#include "translate/mps/reader.hpp"

namespace tessaro_translate::mps {

tessaro_core::Model MpsTranslator::translate(std::string_view text) { return build_mps_model(read_mps(text)); }

}  // namespace tessaro_translate::mps
