#include "transform/transformation/le_to_eq/pass.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "core/ops/arithmetic.hpp"
#include "error/error.hpp"
#include "transform/analysis/min_val_in_constr.hpp"
#include "types/excerpt.hpp"

namespace tessaro_transform::transformation::le_to_eq {

using tessaro_core::Constraint;
using tessaro_core::Expression;
using tessaro_core::VarRef;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Bound;
using tessaro_types::Comparator;
using tessaro_types::LazyBounds;
using tessaro_types::Vtype;

namespace {

bool whole(double value) noexcept { return std::isfinite(value) && std::trunc(value) == value; }

// A product in which 0 times an infinity is 0.
double times(double a, double b) noexcept { return a == 0.0 || b == 0.0 ? 0.0 : a * b; }

// What the slack needs beyond the map's value: the smallest value of the left-hand side over its
// variables' bounds, and whether it can take values that are not whole.
struct Reach {
  double lowest;
  bool fractional;
};

// From -0.0, per term in the term walk (constant last), the term's smallest value over the box of
// its variables' bounds, added when below zero; a removed variable counts as [0, 1]. A monomial
// takes its extremes at the corners of the box, which the interval product of its factors finds.
Reach reach_of(const Expression& lhs) {
  Reach reach{-0.0, false};
  constexpr double kInf = std::numeric_limits<double>::infinity();
  auto read = lhs.env().read();
  lhs.for_each_item([&](const tessaro_core::TermView& term) {
    if (!whole(term.bias)) reach.fractional = true;
    double low = 1.0, high = 1.0;
    for (const tessaro_core::VarId id : term.ids) {
      double a = 0.0, b = 1.0;
      if (const tessaro_core::Variable* variable = read->find(id)) {
        if (variable->vtype == Vtype::Real) reach.fractional = true;
        a = variable->bounds.lower.is_bounded() ? variable->bounds.lower.value() : -kInf;
        b = variable->bounds.upper.is_bounded() ? variable->bounds.upper.value() : kInf;
      }
      const double corners[4] = {times(low, a), times(low, b), times(high, a), times(high, b)};
      low = *std::min_element(corners, corners + 4);
      high = *std::max_element(corners, corners + 4);
    }
    const double smallest = term.bias > 0.0 ? times(term.bias, low) : times(term.bias, high);
    if (smallest < 0.0) reach.lowest += smallest;
    return true;
  });
  return reach;
}

}  // namespace

LeToEqConstraintsPass::LeToEqConstraintsPass() : requires_list_{std::string(analysis::MinValueForConstraintAnalysis::kKey)} {}

LeToEqConstraintsArtifact LeToEqConstraintsPass::forward(Model& model, const PassContext& context) const {
  const analysis::MinConstraintValues& minimum =
      context.fetch<analysis::MinConstraintValues>(analysis::MinValueForConstraintAnalysis::kKey);
  const tessaro_core::ArcEnv& env = model.environment();
  LeToEqConstraintsArtifact artifact;
  model.constraints().for_each_mut([&](const std::string& key, Constraint& constraint) {
    if (constraint.comparator() != Comparator::Le) return;
    const auto found = minimum.find(key);
    if (found == minimum.end()) {
      throw TessaroError(ErrorKind::NoConstraintForKey,
                         "cache does not contain an entry for constraint '" + tessaro_types::excerpt(key) + "'");
    }
    const double value = found->second;
    const double rhs = constraint.rhs();
    const std::string name = "slack_" + key;
    tessaro_core::check_variable_name(name);
    // The bounds as given must be whole numbers, as for an integer slack.
    tessaro_types::concretize(LazyBounds{Bound(value), Bound(rhs)}, Vtype::Integer);
    const Reach reach = reach_of(constraint.lhs());
    std::optional<Bound> lower = Bound(value);
    if (reach.lowest < value) lower = std::isinf(reach.lowest) ? Bound::unbounded() : Bound(reach.lowest);
    const VarRef slack = env.insert_with_fallback(name, reach.fractional ? Vtype::Real : Vtype::Integer,
                                                  LazyBounds{lower, Bound(rhs)});
    constraint.lhs_mut() -= slack;
    constraint.set_rhs(0.0);
    constraint.set_comparator(Comparator::Eq);
    artifact.slackvars.push_back(slack.name());
  });
  return artifact;
}

Solution LeToEqConstraintsPass::backward(const LeToEqConstraintsArtifact& artifact, Solution solution) {
  solution = backward_unfolded(artifact, std::move(solution));
  solution.aggregate();
  return solution;
}

Solution LeToEqConstraintsPass::backward_unfolded(const LeToEqConstraintsArtifact& artifact, Solution solution) {
  solution.remove_cols(artifact.slackvars);
  return solution;
}

}  // namespace tessaro_transform::transformation::le_to_eq
