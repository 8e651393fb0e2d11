// BinarySpinPassArtifact: which new variable stands for which old one after a binary-spin run.
#pragma once

#include <cstdint>
#include <string>

#include <tsl/ordered_map.h>

#include "core/table_hash.hpp"
#include "transform/frame.hpp"
#include "types/enums.hpp"

namespace tessaro_transform::transformation::binary_spin {

using tessaro_serializer::Bytes;
using tessaro_types::Vtype;

struct BinarySpinData {
  // Old name to new name, in the order forward met the old variables (environment order), so that
  // new ids and restored columns come in the same order in every process.
  using NameMap = tsl::ordered_map<std::string, std::string, tessaro_core::StringHash, std::equal_to<>>;

  NameMap names;
  Vtype old_vtype = Vtype::Binary;
  Vtype new_vtype = Vtype::Binary;

  friend bool operator==(const BinarySpinData& a, const BinarySpinData& b) {
    return a.names == b.names && a.old_vtype == b.old_vtype && a.new_vtype == b.new_vtype;
  }
};

// Its message (ser_artifact.hpp) in the artifact container.
struct SerBinSpinArtifact;
using BinarySpinPassArtifact = MessageArtifact<BinarySpinData, SerBinSpinArtifact>;

}  // namespace tessaro_transform::transformation::binary_spin
