/*
 * Assembles a four-step pipeline in which the check of the variable types comes ahead of the steps
 * that rewrite the model.
 */
#include "transform/pipelines/to_binary_minimization.hpp"

#include "transform/analysis/check_model_specs.hpp"
#include "transform/transformation/binary_spin/pass.hpp"
#include "transform/transformation/change_sense/pass.hpp"
#include "transform/transformation/integer_to_binary/pass.hpp"

namespace tessaro_transform::pipelines {

using tessaro_types::Vtype;

tessaro_transpiler::Pipeline ToBinaryMinimizationPipeline::create() {
  tessaro_types::Specs specs;
  specs.vtype = tessaro_types::VtypeSet{Vtype::Binary, Vtype::Spin, Vtype::Integer};
  // The binary-spin step replaces a spin s0 by 1 - 2 * b_s0 and leaves integer variables alone;
  // those remain for the last step.
  return tessaro_transpiler::Pipeline(
      "to-binary-minimization",
      {
          into_step(analysis::CheckModelSpecsAnalysis(specs)),
          into_step(transformation::change_sense::ChangeSensePass(tessaro_types::Sense::Minimize)),
          into_step(transformation::binary_spin::BinarySpinPass(Vtype::Binary, "b")),
          into_step(transformation::integer_to_binary::IntegerToBinaryPass()),
      });
}

}  // namespace tessaro_transform::pipelines
