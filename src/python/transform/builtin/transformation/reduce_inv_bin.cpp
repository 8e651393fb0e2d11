// `PyReduceInvertedBinaryPass()` and its artifact, which holds nothing: empty bytes, and any bytes
// read back.
#include "python/classes.hpp"
#include "python/transform/builtin/transformation/artifact.hpp"
#include "python/transform/builtin/transformation/pass.hpp"

namespace tessaro_python::transform {
namespace {

// Blocks gather in the reverse of their registration: the shared members first.
const frame::Block<PyReduceInvertedBinaryPass, frame::Constructor<&new_pass<PyReduceInvertedBinaryPass>>>
    creation_block;
const TransformationMembers<PyReduceInvertedBinaryPass> members_block;

const ArtifactMembers<PyReduceInvertedBinaryPassArtifact> artifact_block;

}  // namespace
}  // namespace tessaro_python::transform
