/*
 * Returns the model's own specification; the pass context goes unused.
 */
#include "transform/analysis/specs.hpp"

namespace tessaro_transform::analysis {

Specs SpecsAnalysis::run(const Model& model, const PassContext&) const { return model.specs(); }

}  // namespace tessaro_transform::analysis
