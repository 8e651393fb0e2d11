// The artifact of the le-to-eq pass: `slackvars`, the slack variables' names in creation order.
#include <string>
#include <vector>

#include "python/transform/builtin/transformation/artifact.hpp"

namespace tessaro_python::transform {
namespace {

std::vector<std::string> slackvars(const artifacts::le_to_eq::LeToEqConstraintsArtifact& artifact) {
  return artifact.slackvars;
}

const ArtifactMembers<LeToEqPyArtifact, frame::Getter<"slackvars", &slackvars>> artifact_block;

}  // namespace
}  // namespace tessaro_python::transform
