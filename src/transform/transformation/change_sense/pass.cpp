/*
 * Switches a model to the wanted sense and undoes the switch on a solution. The flag in the
 * artifact is the only link between the two directions, since backward sees neither the model nor
 * the pass's target.
 */
#include "transform/transformation/change_sense/pass.hpp"

#include <optional>
#include <string>
#include <utility>

#include "transform/analysis/specs.hpp"

namespace tessaro_transform::transformation::change_sense {

ChangeSensePass::ChangeSensePass(Sense sense)
    : invalidates_{std::string(analysis::SpecsAnalysis::kKey)}, sense_(sense) {}

ChangeSensePassArtifact ChangeSensePass::forward(Model& model, const PassContext&) const {
  if (model.sense() == sense_) return {false};
  model.objective().scale(-1.0);
  model.set_sense(sense_);
  return {true};
}

Solution ChangeSensePass::backward(const ChangeSensePassArtifact& artifact, Solution solution) {
  if (!artifact.did_change) return solution;
  if (const std::optional<std::vector<double>>& values = solution.obj_values()) {
    // Minimising 3x becomes maximising -3x; at x = 2 the solution then holds -6, which turns back
    // into 6 here.
    std::vector<double> negated = *values;
    for (double& value : negated) value = -value;
    solution.set_obj_values(std::move(negated));
  }
  solution.set_sense(solution.sense() == Sense::Minimize ? Sense::Maximize : Sense::Minimize);
  return solution;
}

}  // namespace tessaro_transform::transformation::change_sense
