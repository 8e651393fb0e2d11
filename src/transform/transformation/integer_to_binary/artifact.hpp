// IntegerToBinaryArtifact: which binaries, with which weights, and which offset stand for each
// integer variable an integer-to-binary run replaced.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <tsl/ordered_map.h>

#include "serializer/versionize.hpp"

namespace tessaro_transform::transformation::integer_to_binary {

using tessaro_serializer::Bytes;

struct IntegerToBinaryArtifact {
  // Binary name to weight, in the order of the bit indices.
  using Weights = tsl::ordered_map<std::string, std::uint64_t>;

  // Integer name to its binaries, and to its offset (its lower bound, signed), both in the order
  // forward met the integers (environment order), so that bytes and restored columns come in the
  // same order in every process.
  tsl::ordered_map<std::string, Weights> varmap;
  tsl::ordered_map<std::string, std::int64_t> offsetmap;

  // SerIntegerToBinaryArtifact in the artifact container (transform/frame.hpp); Compression when
  // the compressor fails.
  Bytes serialize() const;
  // Compression for a payload that does not decompress, Decoding for a malformed message.
  static IntegerToBinaryArtifact deserialize(std::span<const std::uint8_t> bytes);
  // The message in a read container's data, whatever its version.
  static IntegerToBinaryArtifact decode(const tessaro_serializer::Versioned& container);

  friend bool operator==(const IntegerToBinaryArtifact& a, const IntegerToBinaryArtifact& b) {
    return a.varmap == b.varmap && a.offsetmap == b.offsetmap;
  }
};

}  // namespace tessaro_transform::transformation::integer_to_binary
