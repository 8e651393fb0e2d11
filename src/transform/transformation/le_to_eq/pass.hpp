// LeToEqConstraintsPass: every lhs <= rhs becomes lhs - slack == 0 with a new slack variable
// "slack_{key}" in [lower, rhs]; backward removes the slack columns and merges equal samples.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/solution/solution.hpp"
#include "transform/frame.hpp"
#include "transform/transformation/le_to_eq/ser_artifact.hpp"

namespace tessaro_transform::transformation::le_to_eq {

class LeToEqConstraintsPass : public BuiltinTransformation<"tessaro::le-to-eq-constraints", "le-to-eq-constraints",
                                                           "tessaro::equality-constraints-to-quadratic-penalty"> {
 public:
  using artifact_type = LeToEqConstraintsArtifact;

  // Requires "tessaro::min-value-for-constraint".
  LeToEqConstraintsPass();

  std::span<const std::string> requires_() const noexcept { return requires_list_; }

  // The minimum-value map is fetched first (Compilation "missing analysis pass '{}'"), then each
  // Le constraint in collection order: its key must be in the map (NoConstraintForKey "cache does
  // not contain an entry for constraint '{}'"), "slack_{key}" must be a valid name
  // (VariableNameInvalid), and the map's value and the right-hand side must be whole numbers
  // (InvalidBounds "Invalid {} bound for integer variable."). The slack's lower bound is the map's
  // value, or lower when the left-hand side can go below it over its variables' bounds (the map
  // assumes 0/1 variables), so that no feasible point is cut; Unbounded when that is -inf. The
  // slack is Integer, or Real when the left-hand side holds a Real variable or a coefficient or
  // constant that is not whole. A taken name gets "_" and the short id of its holder's id. The
  // first failure ends the pass; constraints already converted stay.
  LeToEqConstraintsArtifact forward(Model& model, const PassContext& context) const;

  // The slack columns removed in one pass (names without a column passed over), then equal
  // samples merged (Solution::aggregate).
  static Solution backward(const LeToEqConstraintsArtifact& artifact, Solution solution);
  // The same without the merge.
  static Solution backward_unfolded(const LeToEqConstraintsArtifact& artifact, Solution solution);

 private:
  std::vector<std::string> requires_list_;
};

}  // namespace tessaro_transform::transformation::le_to_eq
