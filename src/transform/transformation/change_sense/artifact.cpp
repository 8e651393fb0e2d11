/*
 * Ties the change-sense artifact to its message: serialize builds the message and wraps it in the
 * container, while deserialize opens the container and hands it to decode, which reads only the
 * payload.
 */
#include "transform/transformation/change_sense/artifact.hpp"

#include "transform/frame.hpp"
#include "transform/transformation/change_sense/ser_artifact.hpp"

namespace tessaro_transform::transformation::change_sense {

Bytes ChangeSensePassArtifact::serialize() const { return artifact_to_bytes(SerChangeSenseArtifact::create(*this)); }

ChangeSensePassArtifact ChangeSensePassArtifact::deserialize(std::span<const std::uint8_t> bytes) {
  return decode(artifact_container(bytes));
}

ChangeSensePassArtifact ChangeSensePassArtifact::decode(const tessaro_serializer::Versioned& container) {
  return SerChangeSenseArtifact::decode_from_bytes(container.data);
}

}  // namespace tessaro_transform::transformation::change_sense
