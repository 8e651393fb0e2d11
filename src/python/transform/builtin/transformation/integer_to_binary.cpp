// `PyIntegerToBinaryPass()` and its artifact: `varmap` (integer name to its binaries' weights) and
// `offsetmap` (integer name to its offset, the lower bound with its sign).
#include <string_view>
#include <utility>
#include <vector>

#include "python/classes.hpp"
#include "python/transform/builtin/transformation/artifact.hpp"
#include "python/transform/builtin/transformation/pass.hpp"

namespace tessaro_python::transform {
namespace {

using artifacts::integer_to_binary::IntegerToBinaryArtifact;

// Blocks gather in the reverse of their registration: the constructor first.
const TransformationMembers<PyIntegerToBinaryPass> members_block;
const frame::Block<PyIntegerToBinaryPass, frame::Constructor<&new_pass<PyIntegerToBinaryPass>>> creation_block;

PyObject* varmap(const IntegerToBinaryArtifact& artifact) {
  std::vector<std::pair<std::string_view, frame::PyRef>> items;
  items.reserve(artifact.varmap.size());
  for (const auto& [name, weights] : artifact.varmap) {
    frame::PyRef inner = frame::PyRef::steal(frame::dict_of(weights));
    if (!inner) return nullptr;
    items.emplace_back(name, std::move(inner));
  }
  return frame::dict_of(std::move(items));
}

PyObject* offsetmap(const IntegerToBinaryArtifact& artifact) { return frame::dict_of(artifact.offsetmap); }

const ArtifactMembers<PyIntegerToBinaryPassArtifact, frame::Getter<"varmap", &varmap>,
                      frame::Getter<"offsetmap", &offsetmap>>
    artifact_block;

}  // namespace
}  // namespace tessaro_python::transform
