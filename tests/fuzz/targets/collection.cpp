// The read road of constraint collections against a fixed environment, and their round trip.
#include "on_environment.hpp"

namespace tessaro_fuzz {

void fuzz_collection(Input input) { collection_road(input, fixed_environment()); }

}  // namespace tessaro_fuzz
