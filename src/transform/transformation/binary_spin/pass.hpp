// BinarySpinPass: rewrites a model so that it no longer uses one of the two two-valued types.
// Target Binary replaces every spin s by a new binary x (s = 1 - 2x), target Spin every binary x by
// a new spin s (x = 0.5 - 0.5s); backward rebuilds the old variables' columns.
#pragma once

#include <optional>
#include <string>

#include "core/model.hpp"
#include "core/solution/solution.hpp"
#include "transform/frame.hpp"
#include "transform/transformation/binary_spin/ser_artifact.hpp"

namespace tessaro_transform::transformation::binary_spin {

class BinarySpinPass : public BuiltinTransformation<"tessaro::binary-spin", "binary-spin"> {
 public:
  using artifact_type = BinarySpinPassArtifact;

  // The target is checked by forward, not here.
  explicit BinarySpinPass(Vtype vtype, std::optional<std::string> prefix = std::nullopt)
      : prefix_(std::move(prefix)), vtype_(vtype) {}

  Vtype vtype() const noexcept { return vtype_; }
  std::optional<std::string> prefix() const { return prefix_; }

  // Names every variable of the source type "{prefix}_{name}" (a clash gets "_" and the short id
  // of the old variable's id), creates the new variables in environment order, then substitutes
  // them all in one sweep; under target Spin an inverted binary whose partner is replaced becomes
  // 0.5 + 0.5s in the same sweep. Compilation for a target other than Binary or Spin (before any
  // change) and for a failed lookup, creation or substitution; the objective and constraints are
  // changed only when everything succeeds (new variables created before a failure stay).
  // `keep_replaced` leaves the replaced variables in the environment.
  BinarySpinPassArtifact forward(Model& model, const PassContext& context) const {
    return forward(model, context, false);
  }
  BinarySpinPassArtifact forward(Model& model, const PassContext& context, bool keep_replaced) const;

  // The columns of the new variables become columns of the old ones under their old names (a
  // column of the old name is replaced in place, else the new one comes last); a new variable's
  // column of another type is dropped without replacement, a missing one restores nothing. Internal
  // "internal error: entered unreachable code: unexpected vtype" for an old type other than
  // Binary or Spin with a non-empty map.
  static Solution backward(const BinarySpinPassArtifact& artifact, Solution solution);

 private:
  std::optional<std::string> prefix_;
  Vtype vtype_;
};

}  // namespace tessaro_transform::transformation::binary_spin
