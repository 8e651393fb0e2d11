// `PyMinValueForConstraintAnalysis()`: one value per constraint, the sum of its left-hand side's
// negative coefficients.
#include "python/transform/builtin/analysis/analysis.hpp"

namespace tessaro_python::transform {
namespace {

// Blocks gather in the reverse of their registration: the constructor first.
const AnalysisMembers<PyMinValueForConstraintAnalysis> members_block;
const frame::Block<PyMinValueForConstraintAnalysis, frame::Constructor<&new_pass<PyMinValueForConstraintAnalysis>>>
    creation_block;

}  // namespace
}  // namespace tessaro_python::transform
