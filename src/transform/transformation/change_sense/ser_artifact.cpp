/*
 * Parses the bytes as the change-sense message and carries its single flag over into a new
 * artifact.
 */
#include "transform/transformation/change_sense/ser_artifact.hpp"

#include "serializer/encode.hpp"

namespace tessaro_transform::transformation::change_sense {

ChangeSensePassArtifact SerChangeSenseArtifact::decode_from_bytes(std::span<const std::uint8_t> bytes) {
  return {tessaro_serializer::parse_message<SerChangeSenseArtifact>(bytes).did_change};
}

}  // namespace tessaro_transform::transformation::change_sense
