/*
 * Parses the message and moves its name list into the artifact, so the slack names keep the order
 * they were written in.
 */
#include "transform/transformation/le_to_eq/ser_artifact.hpp"

#include <utility>

#include "serializer/encode.hpp"

namespace tessaro_transform::transformation::le_to_eq {

LeToEqConstraintsArtifact SerLeToEqConstraintsArtifact::decode_from_bytes(std::span<const std::uint8_t> bytes) {
  return {std::move(tessaro_serializer::parse_message<SerLeToEqConstraintsArtifact>(bytes).slackvars)};
}

}  // namespace tessaro_transform::transformation::le_to_eq
