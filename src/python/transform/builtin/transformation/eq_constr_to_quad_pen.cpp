// The artifact of the equality-constraints-to-quadratic-penalty pass, which holds nothing: empty bytes, and any bytes read back.
#include "python/transform/builtin/transformation/artifact.hpp"

namespace tessaro_python::transform {
namespace {

const ArtifactMembers<PyEqualityConstraintsToQuadraticPenaltyArtifact> artifact_block;

}  // namespace
}  // namespace tessaro_python::transform
