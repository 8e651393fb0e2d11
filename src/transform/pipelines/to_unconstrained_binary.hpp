// "constrained-to-unconstrained": a model over binary, spin and integer variables with linear
// constraints becomes an unconstrained minimisation model over binary variables, its constraints
// moved into the objective as quadratic penalties: the form a QUBO solver takes.
#pragma once

#include "transpiler/pipeline.hpp"

namespace tessaro_transform::pipelines {

struct ToUnconstrainedBinaryPipeline {
  // check-specs (variable types Binary, Spin, Integer; constraint degree at most 1), binary-spin
  // to Binary with the prefix "b", change-sense to Minimize, specs, ge-to-le, min-value, le-to-eq,
  // integer-to-binary (the slacks included), max-bias, the equality penalty with
  // `penalty_scaling` as given; fresh pass objects on every call.
  static tessaro_transpiler::Pipeline create(double penalty_scaling);
};

}  // namespace tessaro_transform::pipelines
