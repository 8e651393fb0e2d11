// `PyChangeSensePass(sense)` (getter `sense`) and its artifact: `did_change`.
#include "python/classes.hpp"
#include "python/transform/builtin/transformation/artifact.hpp"
#include "python/transform/builtin/transformation/pass.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::transform {
namespace {

using artifacts::change_sense::ChangeSensePass;

ChangeSensePass new_change_sense(tessaro_types::Sense sense) { return ChangeSensePass(sense); }
tessaro_types::Sense sense(const ChangeSensePass& pass) { return pass.sense(); }

// Blocks gather in the reverse of their registration: the shared members first.
const frame::Block<PyChangeSensePass, frame::Getter<"sense", &sense>,
                   frame::Constructor<&new_change_sense, args::Instance<types::PySense>>>
    creation_block;
const TransformationMembers<PyChangeSensePass> members_block;

bool did_change(const artifacts::change_sense::ChangeSensePassArtifact& artifact) { return artifact.did_change; }

const ArtifactMembers<PyChangeSensePassArtifact, frame::Getter<"did_change", &did_change>> artifact_block;

}  // namespace
}  // namespace tessaro_python::transform
