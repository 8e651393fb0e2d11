// EqualityConstraintsToQuadraticPenaltyPass: every equality lhs == rhs leaves the collection and
// the objective gains w (lhs - rhs)^2, with w the max-bias result times the scaling, negated on a
// maximisation model; its artifact carries nothing.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "transform/frame.hpp"

namespace tessaro_transform::transformation::eq_constr_to_quad_pen {

class EqualityConstraintsToQuadraticPenaltyPass
    : public BuiltinTransformation<"tessaro::equality-constraints-to-quadratic-penalty",
                                   "equality-constraints-to-quadratic-penalty"> {
 public:
  using artifact_type = EmptyArtifact;

  // Requires "tessaro::max-bias"; the scaling is kept as given.
  explicit EqualityConstraintsToQuadraticPenaltyPass(double penalty_scaling);

  double penalty_scaling() const noexcept { return penalty_scaling_; }
  std::span<const std::string> requires_() const noexcept { return requires_list_; }

  // The max-bias result is fetched first (Compilation "missing analysis pass '{}'"), also for a
  // model without constraints, which is left unchanged. w = max-bias (1.0 when it is zero) times
  // the scaling, and -w on a Maximize model: a violation worsens the objective in either sense.
  // Constraint by constraint in collection order: an Le or Ge
  // one fails with Internal "cannot move inequality constraints to objective. Transform
  // inequality constraints to equality constraints first."; an equality is squared under the
  // product rules (x·x = x for a binary, s·s = 1 for a spin), scaled by w, added to the objective
  // and removed. Constraints moved before a failure stay moved.
  EmptyArtifact forward(Model& model, const PassContext& context) const;

 private:
  std::vector<std::string> requires_list_;
  double penalty_scaling_;
};

}  // namespace tessaro_transform::transformation::eq_constr_to_quad_pen
