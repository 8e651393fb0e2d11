// LeToEqConstraintsArtifact: the slack variables a le-to-eq run created, in creation order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "serializer/versionize.hpp"

namespace tessaro_transform::transformation::le_to_eq {

using tessaro_serializer::Bytes;

struct LeToEqConstraintsArtifact {
  std::vector<std::string> slackvars;

  // SerLeToEqConstraintsArtifact in the artifact container (transform/frame.hpp); Compression
  // when the compressor fails.
  Bytes serialize() const;
  // Compression for a payload that does not decompress, Decoding for a malformed message.
  static LeToEqConstraintsArtifact deserialize(std::span<const std::uint8_t> bytes);
  // The message in a read container's data, whatever its version.
  static LeToEqConstraintsArtifact decode(const tessaro_serializer::Versioned& container);

  friend bool operator==(const LeToEqConstraintsArtifact&, const LeToEqConstraintsArtifact&) = default;
};

}  // namespace tessaro_transform::transformation::le_to_eq
