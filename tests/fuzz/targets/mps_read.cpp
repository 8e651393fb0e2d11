// The MPS reader on any text; the MPS reader has an error text for every bad input, so any fault is
// a finding.
#include "fuzz_support.hpp"
#include "translate/mps/reader.hpp"

namespace tessaro_fuzz {

void fuzz_mps_read(Input input) {
  accepted([&] { return tessaro_translate::mps::read_mps(text_of(input)); }, {});
}

}  // namespace tessaro_fuzz
