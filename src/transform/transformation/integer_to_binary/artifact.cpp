/*
 * Links the integer-to-binary artifact to its byte form: writing goes through the message and then
 * the container, and reading unwraps them in the opposite order, with decode as the entry for a
 * container that is already open.
 */
#include "transform/transformation/integer_to_binary/artifact.hpp"

#include "transform/frame.hpp"
#include "transform/transformation/integer_to_binary/ser_artifact.hpp"

namespace tessaro_transform::transformation::integer_to_binary {

Bytes IntegerToBinaryArtifact::serialize() const {
  return artifact_to_bytes(SerIntegerToBinaryArtifact::create(*this));
}

IntegerToBinaryArtifact IntegerToBinaryArtifact::deserialize(std::span<const std::uint8_t> bytes) {
  return decode(artifact_container(bytes));
}

IntegerToBinaryArtifact IntegerToBinaryArtifact::decode(const tessaro_serializer::Versioned& container) {
  return SerIntegerToBinaryArtifact::decode_from_bytes(container.data);
}

}  // namespace tessaro_transform::transformation::integer_to_binary
