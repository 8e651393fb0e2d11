// MaxBiasAnalysis: the largest absolute coefficient of the objective, stored under
// "tessaro::max-bias".
#pragma once

#include "core/model.hpp"
#include "transform/frame.hpp"

namespace tessaro_transform::analysis {

class MaxBiasAnalysis : public BuiltinAnalysis<"max-bias", "tessaro::max-bias"> {
 public:
  using result_type = double;

  // From 0.0, the maximum with |bias| of every linear, quadratic and higher-order term of the
  // objective; a NaN never replaces the running value, so the result is never NaN or negative.
  // The offset and the constraints are not read.
  double run(const Model& model, const PassContext& context) const;
};

}  // namespace tessaro_transform::analysis
