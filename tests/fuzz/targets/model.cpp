// The read road of models, and their round trip.
#include "on_environment.hpp"

namespace tessaro_fuzz {

void fuzz_model(Input input) {
  read_and_round_trip(
      input, {TESSARO_FUZZ_ENVIRONMENT_FAULTS, TESSARO_FUZZ_COLLECTION_FAULTS},
      [](Input bytes) { return tessaro_serializer::decode_model(container_of(bytes)); },
      [](const tessaro_core::Model& m) { return tessaro_serializer::encode_model(m, false, {}); });
}

}  // namespace tessaro_fuzz
