// The artifact of the binary-spin pass: `map` (old name to new name), `old_vtype`, `new_vtype`.
#include "python/transform/builtin/transformation/artifact.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::transform {
namespace {

using artifacts::binary_spin::BinarySpinPassArtifact;

PyObject* names(const BinarySpinPassArtifact& artifact) { return frame::dict_of(artifact.names); }
tessaro_types::Vtype old_vtype(const BinarySpinPassArtifact& artifact) { return artifact.old_vtype; }
tessaro_types::Vtype new_vtype(const BinarySpinPassArtifact& artifact) { return artifact.new_vtype; }

const ArtifactMembers<PyBinarySpinPassArtifact, frame::Getter<"map", &names>, frame::Getter<"old_vtype", &old_vtype>,
                      frame::Getter<"new_vtype", &new_vtype>>
    artifact_block;

}  // namespace
}  // namespace tessaro_python::transform
