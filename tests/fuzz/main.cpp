// The libFuzzer entry of one target of the table, chosen when built by TESSARO_FUZZ_FUNCTION.
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    tessaro_fuzz::TESSARO_FUZZ_FUNCTION(tessaro_fuzz::Input(data, size));
  } catch (const tessaro_fuzz::Finding& found) {
    std::fprintf(stderr, "fuzz finding: %s\n", found.what.c_str());
    std::abort();
  }
  return 0;
}
