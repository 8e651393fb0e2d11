// IntegerToBinaryArtifact: which binaries, with which weights, and which offset stand for each
// integer variable an integer-to-binary run replaced.
#pragma once

#include <cstdint>
#include <string>

#include <tsl/ordered_map.h>

#include "core/table_hash.hpp"
#include "transform/frame.hpp"

namespace tessaro_transform::transformation::integer_to_binary {

using tessaro_serializer::Bytes;

struct IntegerToBinaryData {
  // Binary name to weight, in the order of the bit indices.
  using Weights = tsl::ordered_map<std::string, std::uint64_t, tessaro_core::StringHash, std::equal_to<>>;

  // Integer name to its binaries, and to its offset (its lower bound, signed), both in the order
  // forward met the integers (environment order), so that bytes and restored columns come in the
  // same order in every process.
  tsl::ordered_map<std::string, Weights, tessaro_core::StringHash, std::equal_to<>> varmap;
  tsl::ordered_map<std::string, std::int64_t, tessaro_core::StringHash, std::equal_to<>> offsetmap;

  friend bool operator==(const IntegerToBinaryData& a, const IntegerToBinaryData& b) {
    return a.varmap == b.varmap && a.offsetmap == b.offsetmap;
  }
};

// Its message (ser_artifact.hpp) in the artifact container.
struct SerIntegerToBinaryArtifact;
using IntegerToBinaryArtifact = MessageArtifact<IntegerToBinaryData, SerIntegerToBinaryArtifact>;

}  // namespace tessaro_transform::transformation::integer_to_binary
