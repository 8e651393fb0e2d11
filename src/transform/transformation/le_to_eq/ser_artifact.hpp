// SerLeToEqConstraintsArtifact, the message of a le-to-eq artifact: field 1 `slackvars`, one
// string per slack name in list order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "serializer/wire/message.hpp"
#include "transform/transformation/le_to_eq/artifact.hpp"

namespace tessaro_transform::transformation::le_to_eq {

namespace wire = tessaro_serializer::wire;

struct SerLeToEqConstraintsArtifact {
  std::vector<std::string> slackvars;

  using Layout = wire::message<"SerLeToEqConstraintsArtifact",
                               wire::field<1, "slackvars", &SerLeToEqConstraintsArtifact::slackvars>>;

  static SerLeToEqConstraintsArtifact create(const LeToEqConstraintsArtifact& artifact) {
    return {artifact.slackvars};
  }
  Bytes encode_to_bytes() const { return wire::encode(*this); }
  // Decoding for bytes that are not a well-formed message.
  static LeToEqConstraintsArtifact decode_from_bytes(std::span<const std::uint8_t> bytes);
};

using wire::debug_text;

}  // namespace tessaro_transform::transformation::le_to_eq
