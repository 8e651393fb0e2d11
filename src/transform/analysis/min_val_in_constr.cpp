/*
 * Sums the negative coefficients of each constraint's left-hand side in one walk per constraint.
 */
#include "transform/analysis/min_val_in_constr.hpp"

namespace tessaro_transform::analysis {

MinConstraintValues MinValueForConstraintAnalysis::run(const Model& model, const PassContext&) const {
  MinConstraintValues values;
  values.reserve(model.constraints().size());
  for (const auto& [key, constraint] : model.constraints()) {
    // Negative zero changes no sum, and stays when no coefficient is below zero.
    double sum = -0.0;
    constraint.lhs().for_each_item([&sum](const tessaro_core::TermView& term) {
      if (term.bias < 0.0) sum += term.bias;
      return true;
    });
    values.emplace(key, sum);
  }
  return values;
}

}  // namespace tessaro_transform::analysis
