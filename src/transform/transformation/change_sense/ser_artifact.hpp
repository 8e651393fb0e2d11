// SerChangeSenseArtifact, the message of a change-sense artifact: field 1 `did_change`, written as
// 08 01 when true and not at all when false; read as a varint, any non-zero value true.
#pragma once

#include <cstdint>
#include <span>

#include "serializer/wire/message.hpp"
#include "transform/transformation/change_sense/artifact.hpp"

namespace tessaro_transform::transformation::change_sense {

namespace wire = tessaro_serializer::wire;

struct SerChangeSenseArtifact {
  bool did_change = false;

  using Layout =
      wire::message<"SerChangeSenseArtifact", wire::field<1, "did_change", &SerChangeSenseArtifact::did_change>>;

  static SerChangeSenseArtifact create(const ChangeSensePassArtifact& artifact) noexcept { return {artifact.did_change}; }
  Bytes encode_to_bytes() const { return wire::encode(*this); }
  // Decoding for bytes that are not a well-formed message.
  static ChangeSensePassArtifact decode_from_bytes(std::span<const std::uint8_t> bytes);
};

using wire::debug_text;

}  // namespace tessaro_transform::transformation::change_sense
