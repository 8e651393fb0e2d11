// `PyGeToLeConstraintsPass()` and its artifact, which holds nothing: empty bytes, and any bytes
// read back.
#include "python/classes.hpp"
#include "python/transform/builtin/transformation/artifact.hpp"
#include "python/transform/builtin/transformation/pass.hpp"

namespace tessaro_python::transform {
namespace {

// Blocks gather in the reverse of their registration: the constructor first.
const TransformationMembers<PyGeToLeConstraintsPass> members_block;
const frame::Block<PyGeToLeConstraintsPass, frame::Constructor<&new_pass<PyGeToLeConstraintsPass>>> creation_block;

const ArtifactMembers<PyGeToLeConstraintsPassArtifact> artifact_block;

}  // namespace
}  // namespace tessaro_python::transform
