// ReduceInvertedBinaryPass: replaces every inverted binary ~x by 1 - x, after which ~x leaves the
// environment; its artifact carries nothing and its backward returns the solution unchanged.
#pragma once

#include "core/model.hpp"
#include "transform/frame.hpp"

namespace tessaro_transform::transformation::reduce_inverted_bin {

class ReduceInvertedBinaryPass
    : public BuiltinTransformation<"tessaro::reduce-inverted-binary", "reduce-inverted-binary"> {
 public:
  using artifact_type = EmptyArtifact;

  // The pairs are gathered under the read lock and every one is checked before anything changes:
  // an inverted binary without a partner link is TransformationPass "inverted-binary variable '{}'
  // has no partner", a removed partner VariableNotExisting; then one substitution.
  // `keep_replaced` leaves the inverted binaries in the environment.
  EmptyArtifact forward(Model& model, const PassContext& context) const { return forward(model, context, false); }
  EmptyArtifact forward(Model& model, const PassContext& context, bool keep_replaced) const;
};

}  // namespace tessaro_transform::transformation::reduce_inverted_bin
