/*
 * Carries the list of slack names to bytes and back: writing wraps the message in the artifact
 * container, and reading opens the container first and then parses the message held in its data.
 */
#include "transform/transformation/le_to_eq/artifact.hpp"

#include "transform/frame.hpp"
#include "transform/transformation/le_to_eq/ser_artifact.hpp"

namespace tessaro_transform::transformation::le_to_eq {

Bytes LeToEqConstraintsArtifact::serialize() const {
  return artifact_to_bytes(SerLeToEqConstraintsArtifact::create(*this));
}

LeToEqConstraintsArtifact LeToEqConstraintsArtifact::deserialize(std::span<const std::uint8_t> bytes) {
  return decode(artifact_container(bytes));
}

// Takes a container that is already open, which is where deserialize joins in.
LeToEqConstraintsArtifact LeToEqConstraintsArtifact::decode(const tessaro_serializer::Versioned& container) {
  return SerLeToEqConstraintsArtifact::decode_from_bytes(container.data);
}

}  // namespace tessaro_transform::transformation::le_to_eq
