// SerIntegerToBinaryArtifact, the message of an integer-to-binary artifact: fields 1
// `varmap_keys` and 2 `varmap_vals` (one SerVarMapEntry per integer, empty ones too), 3
// `offsetmap_keys` and 4 `offsetmap_vals` (packed uint64, the signed offsets in two's complement,
// so non-negative offsets are written as their plain value). SerVarMapEntry: 1 `keys`, the
// binaries' names, and 2 `vals`, their weights (packed uint64).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "serializer/wire/message.hpp"
#include "transform/transformation/integer_to_binary/artifact.hpp"

namespace tessaro_transform::transformation::integer_to_binary {

namespace wire = tessaro_serializer::wire;

struct SerVarMapEntry {
  std::vector<std::string> keys;
  std::vector<std::uint64_t> vals;

  using Layout = wire::message<"SerVarMapEntry", wire::field<1, "keys", &SerVarMapEntry::keys>,
                               wire::field<2, "vals", &SerVarMapEntry::vals>>;
};

struct SerIntegerToBinaryArtifact {
  std::vector<std::string> varmap_keys;
  std::vector<SerVarMapEntry> varmap_vals;
  std::vector<std::string> offsetmap_keys;
  std::vector<std::uint64_t> offsetmap_vals;

  using Layout =
      wire::message<"SerIntegerToBinaryArtifact",
                    wire::field<1, "varmap_keys", &SerIntegerToBinaryArtifact::varmap_keys>,
                    wire::field<2, "varmap_vals", &SerIntegerToBinaryArtifact::varmap_vals>,
                    wire::field<3, "offsetmap_keys", &SerIntegerToBinaryArtifact::offsetmap_keys>,
                    wire::field<4, "offsetmap_vals", &SerIntegerToBinaryArtifact::offsetmap_vals>>;

  static SerIntegerToBinaryArtifact create(const IntegerToBinaryArtifact& artifact);
  Bytes encode_to_bytes() const { return wire::encode(*this); }
  // Decoding for bytes that are not a well-formed message. Each map pairs keys and values up to
  // the shorter list; a repeated key keeps its first place and takes its last value.
  static IntegerToBinaryArtifact decode_from_bytes(std::span<const std::uint8_t> bytes);
};

using wire::debug_text;

}  // namespace tessaro_transform::transformation::integer_to_binary
