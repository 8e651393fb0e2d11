#include "transform/transformation/eq_constr_to_quad_pen/pass.hpp"

#include <utility>

#include "core/ops/arithmetic.hpp"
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
  const double weight = (max_bias == 0.0 ? 1.0 : max_bias) * penalty_scaling_;
  // The moved equalities are the collection's first ones: they leave it together, also when a
  // later constraint fails.
  std::size_t moved = 0;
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
      model.objective() += std::move(penalty);
      ++moved;
    }
  } catch (const TessaroError&) {
    model.constraints().remove_first(moved);
    throw;
  }
  model.constraints().remove_first(moved);
  return {};
}

}  // namespace tessaro_transform::transformation::eq_constr_to_quad_pen
