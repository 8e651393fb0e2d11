#include "transform/transformation/eq_constr_to_quad_pen/pass.hpp"

#include <utility>

#include "core/ops/arithmetic.hpp"
#include "core/ops/expression_builder.hpp"
#include "error/error.hpp"
#include "transform/analysis/max_bias.hpp"

namespace tessaro_transform::transformation::eq_constr_to_quad_pen {

using tessaro_core::Expression;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Comparator;

EqualityConstraintsToQuadraticPenaltyPass::EqualityConstraintsToQuadraticPenaltyPass(double penalty_scaling)
    : requires_list_{std::string(analysis::MaxBiasAnalysis::kKey)}, penalty_scaling_(penalty_scaling) {}

EmptyArtifact EqualityConstraintsToQuadraticPenaltyPass::forward(Model& model, const PassContext& context) const {
  const double max_bias = context.fetch<double>(analysis::MaxBiasAnalysis::kKey);
  if (model.constraints().empty()) return {};
  // The penalty works against a violation in the model's own sense: added when minimising,
  // subtracted when maximising, so that the best samples keep the equalities.
  const double magnitude = (max_bias == 0.0 ? 1.0 : max_bias) * penalty_scaling_;
  const double weight = model.sense() == tessaro_types::Sense::Maximize ? -magnitude : magnitude;
  // The penalties are summed into the objective in one builder, and the moved equalities, the
  // collection's first ones, leave it together; also when a later constraint fails.
  tessaro_core::ops::ExpressionBuilder sum(model.objective().env());
  // Room for the squares of linear left-hand sides: k linear and k(k - 1)/2 quadratic terms each.
  std::size_t linear = model.objective().linear_store().size(), quadratic = 0;
  for (const auto& [key, constraint] : model.constraints()) {
    const std::size_t k = constraint.lhs().linear_store().size();
    linear += k;
    quadratic += k * (k - 1) / 2;
  }
  sum.reserve(linear, quadratic);
  sum.add_terms(model.objective());
  std::size_t moved = 0;
  const auto commit = [&] {
    model.objective() = sum.build();
    model.constraints().remove_first(moved);
  };
  try {
    for (const auto& [key, constraint] : model.constraints()) {
      if (constraint.comparator() != Comparator::Eq) {
        throw TessaroError(ErrorKind::Internal,
                           "cannot move inequality constraints to objective. Transform inequality constraints to "
                           "equality constraints first.");
      }
      Expression penalty = constraint.lhs() - constraint.rhs();
      tessaro_core::pow_assign(penalty, 2);
      penalty *= weight;
      sum.add_terms(penalty);
      ++moved;
    }
  } catch (const TessaroError&) {
    commit();
    throw;
  }
  commit();
  return {};
}

}  // namespace tessaro_transform::transformation::eq_constr_to_quad_pen
