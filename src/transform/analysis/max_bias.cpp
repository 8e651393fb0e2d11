#include "transform/analysis/max_bias.hpp"

#include <cmath>

namespace tessaro_transform::analysis {

double MaxBiasAnalysis::run(const Model& model, const PassContext&) const {
  double max = 0.0;
  model.objective().for_each_item([&max](const tessaro_core::TermView& term) {
    const double magnitude = std::fabs(term.bias);
    // Written so that NaN loses: the comparison is false for it.
    if (!term.ids.empty() && magnitude > max) max = magnitude;
    return true;
  });
  return max;
}

}  // namespace tessaro_transform::analysis
