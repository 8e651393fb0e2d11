// `PyLeToEqConstraintsPass()` and its artifact: `slackvars`, the slack variables' names in creation
// order.
#include <string>
#include <vector>

#include "python/classes.hpp"
#include "python/transform/builtin/transformation/artifact.hpp"
#include "python/transform/builtin/transformation/pass.hpp"

namespace tessaro_python::transform {
namespace {

// Blocks gather in the reverse of their registration: the shared members first.
const frame::Block<PyLeToEqConstraintsPass, frame::Constructor<&new_pass<PyLeToEqConstraintsPass>>> creation_block;
const TransformationMembers<PyLeToEqConstraintsPass> members_block;

std::vector<std::string> slackvars(const artifacts::le_to_eq::LeToEqConstraintsArtifact& artifact) {
  return artifact.slackvars;
}

const ArtifactMembers<PyLeToEqConstraintsPassArtifact, frame::Getter<"slackvars", &slackvars>> artifact_block;

}  // namespace
}  // namespace tessaro_python::transform
