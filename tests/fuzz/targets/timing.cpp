// The timing message, which solutions carry as bytes, and its round trip.
#include "serializer/versions/v0/timing.hpp"
#include "timing_faults.hpp"

namespace tessaro_fuzz {

void fuzz_timing(Input input) {
  using tessaro_serializer::versions::v0::SerTiming;
  read_and_round_trip(
      input, {TESSARO_FUZZ_TIMING_FAULTS}, [](Input bytes) { return SerTiming::decode_from_bytes(bytes); },
      [](const tessaro_core::solution::Timing& t) { return SerTiming::create(t).encode_to_bytes(); });
}

}  // namespace tessaro_fuzz
