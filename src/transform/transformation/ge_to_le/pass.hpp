// GeToLeConstraintsPass: every lhs >= rhs becomes -lhs <= -rhs under the same key; its artifact
// carries nothing.
#pragma once

#include "core/model.hpp"
#include "transform/frame.hpp"

namespace tessaro_transform::transformation::ge_to_le {

class GeToLeConstraintsPass : public BuiltinTransformation<"tessaro::ge-to-le-constraints", "ge-to-le-constraints"> {
 public:
  using artifact_type = EmptyArtifact;

  // The left-hand side is multiplied by -1.0 and the right-hand side's sign bit flipped (0.0
  // becomes -0.0); name, key, position and automatic-name flag stay. Eq and Le constraints and
  // the objective are not touched.
  EmptyArtifact forward(Model& model, const PassContext& context) const;
};

}  // namespace tessaro_transform::transformation::ge_to_le
