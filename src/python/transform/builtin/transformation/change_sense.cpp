// The artifact of the change-sense pass: `did_change`.
#include "python/transform/builtin/transformation/artifact.hpp"

namespace tessaro_python::transform {
namespace {

bool did_change(const artifacts::change_sense::ChangeSensePassArtifact& artifact) { return artifact.did_change; }

const ArtifactMembers<PyChangeSensePassArtifact, frame::Getter<"did_change", &did_change>> artifact_block;

}  // namespace
}  // namespace tessaro_python::transform
