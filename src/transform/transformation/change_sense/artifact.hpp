// ChangeSensePassArtifact: whether a change-sense run changed the model.
#pragma once

#include <cstdint>

#include "transform/frame.hpp"

namespace tessaro_transform::transformation::change_sense {

using tessaro_serializer::Bytes;

struct ChangeSenseData {
  bool did_change = false;

  friend bool operator==(const ChangeSenseData&, const ChangeSenseData&) = default;
};

// Its message (ser_artifact.hpp) in the artifact container.
struct SerChangeSenseArtifact;
using ChangeSensePassArtifact = MessageArtifact<ChangeSenseData, SerChangeSenseArtifact>;

}  // namespace tessaro_transform::transformation::change_sense
