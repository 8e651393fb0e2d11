/*
 * Converts the binary-spin artifact to bytes and back: writing wraps its message in the container,
 * and reading opens the container before parsing the message.
 */
#include "transform/transformation/binary_spin/artifact.hpp"

#include "transform/frame.hpp"
#include "transform/transformation/binary_spin/ser_artifact.hpp"

namespace tessaro_transform::transformation::binary_spin {

Bytes BinarySpinPassArtifact::serialize() const { return artifact_to_bytes(SerBinSpinArtifact::create(*this)); }

BinarySpinPassArtifact BinarySpinPassArtifact::deserialize(std::span<const std::uint8_t> bytes) {
  return decode(artifact_container(bytes));
}

// Expects data already decompressed, as `artifact_container` returns it.
BinarySpinPassArtifact BinarySpinPassArtifact::decode(const tessaro_serializer::Versioned& container) {
  return SerBinSpinArtifact::decode_from_bytes(container.data);
}

}  // namespace tessaro_transform::transformation::binary_spin
