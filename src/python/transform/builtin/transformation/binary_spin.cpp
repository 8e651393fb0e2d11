// `PyBinarySpinPass(vtype, prefix=None)` (getters `vtype`, `prefix`; any target is taken here,
// `forward` checks it) and its artifact: `map` (old name to new name), `old_vtype`, `new_vtype`.
#include <optional>
#include <string>

#include "python/args/elementary.hpp"
#include "python/classes.hpp"
#include "python/transform/builtin/transformation/artifact.hpp"
#include "python/transform/builtin/transformation/pass.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::transform {
namespace {

using artifacts::binary_spin::BinarySpinPass;
using artifacts::binary_spin::BinarySpinPassArtifact;

BinarySpinPass new_binary_spin(tessaro_types::Vtype vtype, std::optional<std::string> prefix) {
  return BinarySpinPass(vtype, std::move(prefix));
}
tessaro_types::Vtype vtype(const BinarySpinPass& pass) { return pass.vtype(); }
std::optional<std::string> prefix(const BinarySpinPass& pass) { return pass.prefix(); }

// Blocks gather in the reverse of their registration: the shared members first.
const frame::Block<PyBinarySpinPass, frame::Getter<"vtype", &vtype>, frame::Getter<"prefix", &prefix>,
                   frame::Constructor<&new_binary_spin, args::Instance<types::PyVtype>, args::Str>>
    creation_block;
const TransformationMembers<PyBinarySpinPass> members_block;

PyObject* names(const BinarySpinPassArtifact& artifact) { return frame::dict_of(artifact.names); }
tessaro_types::Vtype old_vtype(const BinarySpinPassArtifact& artifact) { return artifact.old_vtype; }
tessaro_types::Vtype new_vtype(const BinarySpinPassArtifact& artifact) { return artifact.new_vtype; }

const ArtifactMembers<PyBinarySpinPassArtifact, frame::Getter<"map", &names>, frame::Getter<"old_vtype", &old_vtype>,
                      frame::Getter<"new_vtype", &new_vtype>>
    artifact_block;

}  // namespace
}  // namespace tessaro_python::transform
