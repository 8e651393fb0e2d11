// SerBinSpinArtifact, the message of a binary-spin artifact: fields 1 `keys` and 2 `vals`, the old
// and new names of the map in its order (every element written, empty ones too), 3 `old_vtype`
// and 4 `new_vtype`, the types' display names (written when not empty).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "serializer/wire/message.hpp"
#include "transform/transformation/binary_spin/artifact.hpp"

namespace tessaro_transform::transformation::binary_spin {

namespace wire = tessaro_serializer::wire;

struct SerBinSpinArtifact {
  std::vector<std::string> keys;
  std::vector<std::string> vals;
  std::string old_vtype;
  std::string new_vtype;

  using Layout = wire::message<"SerBinSpinArtifact", wire::field<1, "keys", &SerBinSpinArtifact::keys>,
                               wire::field<2, "vals", &SerBinSpinArtifact::vals>,
                               wire::field<3, "old_vtype", &SerBinSpinArtifact::old_vtype>,
                               wire::field<4, "new_vtype", &SerBinSpinArtifact::new_vtype>>;

  static SerBinSpinArtifact create(const BinarySpinPassArtifact& artifact);
  Bytes encode_to_bytes() const { return wire::encode(*this); }
  // Decoding for bytes that are not a well-formed message, and "Matching variant not found" for a
  // type name other than the exact variant names (the new type is read first). Keys and values
  // pair up to the shorter list; a repeated key keeps its first place and takes its last value.
  static BinarySpinPassArtifact decode_from_bytes(std::span<const std::uint8_t> bytes);
};

using wire::debug_text;

}  // namespace tessaro_transform::transformation::binary_spin
