// `PySpecsAnalysis()`: the specification of a model.
#include "python/transform/builtin/analysis/analysis.hpp"

namespace tessaro_python::transform {
namespace {

// Blocks gather in the reverse of their registration: the constructor first.
const AnalysisMembers<PySpecsAnalysis> members_block;
const frame::Block<PySpecsAnalysis, frame::Constructor<&new_pass<PySpecsAnalysis>>> creation_block;

}  // namespace
}  // namespace tessaro_python::transform
