// The read road of expressions against a fixed environment, and their round trip.
#include "on_environment.hpp"

namespace tessaro_fuzz {

void fuzz_expression(Input input) { expression_road(input, fixed_environment()); }

}  // namespace tessaro_fuzz
