// The LP reader on any text; the LP reader has an error text for every bad input, so any fault is a
// finding.
#include "fuzz_support.hpp"
#include "translate/lp/reader.hpp"

namespace tessaro_fuzz {

void fuzz_lp_read(Input input) {
  accepted([&] { return tessaro_translate::lp::read_lp(text_of(input)); }, {});
}

}  // namespace tessaro_fuzz
