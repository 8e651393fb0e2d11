// `PyMaxBiasAnalysis()`: the largest absolute coefficient of a model's objective.
#include "python/transform/builtin/analysis/analysis.hpp"

namespace tessaro_python::transform {
namespace {

// Blocks gather in the reverse of their registration: the constructor first.
const AnalysisMembers<PyMaxBiasAnalysis> members_block;
const frame::Block<PyMaxBiasAnalysis, frame::Constructor<&new_pass<PyMaxBiasAnalysis>>> creation_block;

}  // namespace
}  // namespace tessaro_python::transform
