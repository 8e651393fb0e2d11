/*
 * Assembles a pipeline that first checks the model, then brings variables, sense and constraints
 * into one form, and ends by turning equalities into penalties. The order matters, since each step
 * works on the model as the steps before it left it.
 */
#include "transform/pipelines/to_unconstrained_binary.hpp"

#include "transform/analysis/check_model_specs.hpp"
#include "transform/analysis/max_bias.hpp"
#include "transform/analysis/min_val_in_constr.hpp"
#include "transform/analysis/specs.hpp"
#include "transform/transformation/binary_spin/pass.hpp"
#include "transform/transformation/change_sense/pass.hpp"
#include "transform/transformation/eq_constr_to_quad_pen/pass.hpp"
#include "transform/transformation/ge_to_le/pass.hpp"
#include "transform/transformation/integer_to_binary/pass.hpp"
#include "transform/transformation/le_to_eq/pass.hpp"

namespace tessaro_transform::pipelines {

using tessaro_types::Vtype;

tessaro_transpiler::Pipeline ToUnconstrainedBinaryPipeline::create(double penalty_scaling) {
  tessaro_types::Specs specs;
  specs.vtype = tessaro_types::VtypeSet{Vtype::Binary, Vtype::Spin, Vtype::Integer};
  // Squaring a linear constraint keeps its penalty quadratic: x + y = 1 gives a multiple of (x + y
  // - 1)^2.
  specs.max_constraint_degree = 1;
  // ge-to-le runs before le-to-eq so that both inequality directions end as equalities.
  // integer-to-binary follows le-to-eq because that step adds slacks, and max-bias comes after
  // both so that it measures the model the penalty step receives.
  return tessaro_transpiler::Pipeline(
      "constrained-to-unconstrained",
      {
          into_step(analysis::CheckModelSpecsAnalysis(specs)),
          into_step(transformation::binary_spin::BinarySpinPass(Vtype::Binary, "b")),
          into_step(transformation::change_sense::ChangeSensePass(tessaro_types::Sense::Minimize)),
          into_step(analysis::SpecsAnalysis()),
          into_step(transformation::ge_to_le::GeToLeConstraintsPass()),
          into_step(analysis::MinValueForConstraintAnalysis()),
          into_step(transformation::le_to_eq::LeToEqConstraintsPass()),
          into_step(transformation::integer_to_binary::IntegerToBinaryPass()),
          into_step(analysis::MaxBiasAnalysis()),
          into_step(transformation::eq_constr_to_quad_pen::EqualityConstraintsToQuadraticPenaltyPass(penalty_scaling)),
      });
}

}  // namespace tessaro_transform::pipelines
