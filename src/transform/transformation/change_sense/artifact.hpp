// ChangeSensePassArtifact: whether a change-sense run changed the model.
#pragma once

#include <cstdint>
#include <span>

#include "serializer/versionize.hpp"

namespace tessaro_transform::transformation::change_sense {

using tessaro_serializer::Bytes;

struct ChangeSensePassArtifact {
  bool did_change = false;

  // SerChangeSenseArtifact in the artifact container (transform/frame.hpp); Compression when the
  // compressor fails.
  Bytes serialize() const;
  // Compression for a payload that does not decompress, Decoding for a malformed message.
  static ChangeSensePassArtifact deserialize(std::span<const std::uint8_t> bytes);
  // The message in a read container's data, whatever its version; Decoding when malformed.
  static ChangeSensePassArtifact decode(const tessaro_serializer::Versioned& container);

  friend bool operator==(const ChangeSensePassArtifact&, const ChangeSensePassArtifact&) = default;
};

}  // namespace tessaro_transform::transformation::change_sense
