// ErasedArtifact: a pass artifact as bytes, tagged with the kind of artifact they hold.
#pragma once

#include <string>

#include "serializer/wire/wire.hpp"

namespace tessaro_transpiler {

struct ErasedArtifact {
  std::string type_tag;
  tessaro_serializer::wire::Bytes data;

  friend bool operator==(const ErasedArtifact&, const ErasedArtifact&) = default;
};

}  // namespace tessaro_transpiler
