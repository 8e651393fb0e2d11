// The ready-made pipelines `PyToUnconstrainedBinaryPipeline(penalty_scaling)` and
// `PyToBinaryMinimizationPipeline()`: each holds the library pipeline made by its constructor, and
// shows it only as str() and as a pass.
#include "python/args/elementary.hpp"
#include "python/frame/frame.hpp"
#include "python/transform/transform.hpp"
#include "transform/pipelines/to_binary_minimization.hpp"
#include "transform/pipelines/to_unconstrained_binary.hpp"

namespace tessaro_python::transform {
namespace {

using tessaro_transform::pipelines::ToBinaryMinimizationPipeline;
using tessaro_transform::pipelines::ToUnconstrainedBinaryPipeline;

tessaro_transpiler::Pipeline new_unconstrained(double penalty_scaling) {
  return ToUnconstrainedBinaryPipeline::create(penalty_scaling);
}
tessaro_transpiler::Pipeline new_minimization() { return ToBinaryMinimizationPipeline::create(); }

const frame::Block<PyToUnconstrainedBinaryPipeline, frame::Constructor<&new_unconstrained, args::F64>, frame::Str>
    unconstrained_block;
const frame::Block<PyToBinaryMinimizationPipeline, frame::Constructor<&new_minimization>, frame::Str>
    minimization_block;

}  // namespace
}  // namespace tessaro_python::transform
