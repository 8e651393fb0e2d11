// LeToEqConstraintsArtifact: the slack variables a le-to-eq run created, in creation order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transform/frame.hpp"

namespace tessaro_transform::transformation::le_to_eq {

using tessaro_serializer::Bytes;

struct LeToEqConstraintsData {
  std::vector<std::string> slackvars;

  friend bool operator==(const LeToEqConstraintsData&, const LeToEqConstraintsData&) = default;
};

// Its message (ser_artifact.hpp) in the artifact container.
struct SerLeToEqConstraintsArtifact;
using LeToEqConstraintsArtifact = MessageArtifact<LeToEqConstraintsData, SerLeToEqConstraintsArtifact>;

}  // namespace tessaro_transform::transformation::le_to_eq
