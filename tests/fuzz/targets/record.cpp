// The read road of transformation records, and their round trip.
#include "fuzz_support.hpp"
#include "transpiler/record_message.hpp"

namespace tessaro_fuzz {

void fuzz_record(Input input) {
  read_and_round_trip(
      input,
      {kVersionFault, "id was not serialized", "artifact was not serialized", "record was not serialized",
       "name was not serialized"},
      [](Input bytes) { return tessaro_transpiler::decode_transformation_record(container_of(bytes)); },
      [](const tessaro_transpiler::TransformationRecord& r) {
        return tessaro_transpiler::encode_transformation_record(r, false, {});
      });
}

}  // namespace tessaro_fuzz
