// The artifact of the reduce-inverted-binary pass, which holds nothing: empty bytes, and any bytes read back.
#include "python/transform/builtin/transformation/artifact.hpp"

namespace tessaro_python::transform {
namespace {

const ArtifactMembers<PyReduceInvertedBinaryPassArtifact> artifact_block;

}  // namespace
}  // namespace tessaro_python::transform
