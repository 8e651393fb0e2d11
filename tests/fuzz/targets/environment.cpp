// The read road of environments, and their round trip.
#include "serializer/encodables.hpp"
#include "fuzz_support.hpp"

namespace tessaro_fuzz {

void fuzz_environment(Input input) {
  read_and_round_trip(
      input, {TESSARO_FUZZ_ENVIRONMENT_FAULTS},
      [](Input bytes) { return tessaro_serializer::decode_environment(container_of(bytes)); },
      [](const tessaro_core::ArcEnv& e) { return tessaro_serializer::encode_environment(*e.read(), false, {}); });
}

}  // namespace tessaro_fuzz
