// BinarySpinPassArtifact: which new variable stands for which old one after a binary-spin run.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <tsl/ordered_map.h>

#include "serializer/versionize.hpp"
#include "types/enums.hpp"

namespace tessaro_transform::transformation::binary_spin {

using tessaro_serializer::Bytes;
using tessaro_types::Vtype;

struct BinarySpinPassArtifact {
  // Old name to new name, in the order forward met the old variables (environment order), so that
  // new ids and restored columns come in the same order in every process.
  using NameMap = tsl::ordered_map<std::string, std::string>;

  NameMap names;
  Vtype old_vtype = Vtype::Binary;
  Vtype new_vtype = Vtype::Binary;

  // SerBinSpinArtifact in the artifact container (transform/frame.hpp); Compression when the
  // compressor fails.
  Bytes serialize() const;
  // Compression for a payload that does not decompress, Decoding for a malformed message or an
  // unknown type name.
  static BinarySpinPassArtifact deserialize(std::span<const std::uint8_t> bytes);
  // The message in a read container's data, whatever its version.
  static BinarySpinPassArtifact decode(const tessaro_serializer::Versioned& container);

  friend bool operator==(const BinarySpinPassArtifact& a, const BinarySpinPassArtifact& b) {
    return a.names == b.names && a.old_vtype == b.old_vtype && a.new_vtype == b.new_vtype;
  }
};

}  // namespace tessaro_transform::transformation::binary_spin
