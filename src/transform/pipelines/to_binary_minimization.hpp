// "to-binary-minimization": a model over binary, spin and integer variables becomes a minimisation
// model over binary variables; its constraints stay constraints.
#pragma once

#include "transpiler/pipeline.hpp"

namespace tessaro_transform::pipelines {

struct ToBinaryMinimizationPipeline {
  // check-specs (variable types Binary, Spin, Integer), change-sense to Minimize, binary-spin to
  // Binary with the prefix "b", integer-to-binary; fresh pass objects on every call.
  static tessaro_transpiler::Pipeline create();
};

}  // namespace tessaro_transform::pipelines
