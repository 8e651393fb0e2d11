// The MPS translator (reader and model builder) on any text; any fault is a finding.
#include "fuzz_support.hpp"
#include "translate/mps/translator.hpp"

namespace tessaro_fuzz {

void fuzz_mps_translate(Input input) {
  accepted([&] { return tessaro_translate::mps::MpsTranslator::translate(std::string(text_of(input))); }, {});
}

}  // namespace tessaro_fuzz
