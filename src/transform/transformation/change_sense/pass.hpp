// ChangeSensePass: makes a model minimise or maximise as asked, negating its objective when its
// sense is the other one, so that the optimum and its arguments stay the same.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/solution/solution.hpp"
#include "transform/frame.hpp"
#include "transform/transformation/change_sense/ser_artifact.hpp"

namespace tessaro_transform::transformation::change_sense {

using tessaro_types::Sense;

class ChangeSensePass : public BuiltinTransformation<"tessaro::change-sense", "change-sense"> {
 public:
  using artifact_type = ChangeSensePassArtifact;

  // The pass with target `sense`; it invalidates "tessaro::specs", which changes with the sense.
  explicit ChangeSensePass(Sense sense);

  Sense sense() const noexcept { return sense_; }
  std::span<const std::string> invalidates() const noexcept { return invalidates_; }

  // A model at the target is not touched (did_change false); otherwise its objective is scaled by
  // -1.0 and its sense set to the target. Constraints and variables stay as they are.
  ChangeSensePassArtifact forward(Model& model, const PassContext& context) const;
  // With did_change: the objective values, when present, change sign and the sense flips,
  // whatever it was; everything else (raw energies included) is left as it is.
  static Solution backward(const ChangeSensePassArtifact& artifact, Solution solution);

 private:
  std::vector<std::string> invalidates_;
  Sense sense_;
};

}  // namespace tessaro_transform::transformation::change_sense
