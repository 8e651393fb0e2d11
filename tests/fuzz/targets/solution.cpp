// The read road of solutions, and their round trip.
#include "serializer/encodables.hpp"
#include "timing_faults.hpp"

namespace tessaro_fuzz {

void fuzz_solution(Input input) {
  read_and_round_trip(
      input,
      {kVersionFault, "SerSolution: ", "internal error: entered unreachable code: invalid vtype number",
       TESSARO_FUZZ_TIMING_FAULTS},
      [](Input bytes) { return tessaro_serializer::decode_solution(container_of(bytes)); },
      [](const tessaro_core::solution::Solution& s) { return tessaro_serializer::encode_solution(s, false, {}); });
}

}  // namespace tessaro_fuzz
