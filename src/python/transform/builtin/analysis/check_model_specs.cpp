// `PyCheckModelSpecsAnalysis(specs)`: whether a model meets a required specification, a copy of
// `specs` taken at construction (a `PyModelSpecs` or an object of a subclass, no `_sp` attribute).
#include "python/specs/specs.hpp"
#include "python/transform/builtin/analysis/analysis.hpp"

namespace tessaro_python::transform {
namespace {

using tessaro_transform::analysis::CheckModelSpecsAnalysis;

CheckModelSpecsAnalysis new_check(tessaro_types::Specs specs) { return CheckModelSpecsAnalysis(std::move(specs)); }

// Blocks gather in the reverse of their registration: the members first, then the constructor.
const frame::Block<PyCheckModelSpecsAnalysis,
                   frame::Constructor<&new_check, args::Instance<specs::PyModelSpecs>>>
    creation_block;
const AnalysisMembers<PyCheckModelSpecsAnalysis> members_block;

}  // namespace
}  // namespace tessaro_python::transform
