// The LP translator (reader and model builder) on any text; any fault is a finding.
#include "fuzz_support.hpp"
#include "translate/lp/translator.hpp"

namespace tessaro_fuzz {

void fuzz_lp_translate(Input input) {
  accepted([&] { return tessaro_translate::lp::LpTranslator::translate(std::string(text_of(input))); }, {});
}

}  // namespace tessaro_fuzz
