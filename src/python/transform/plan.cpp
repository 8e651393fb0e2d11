// `PyControlFlowPlan(name, steps)`: what a Python control-flow pass returns, a branch name and the
// steps that run next. `steps` is a `PyPipeline` (its steps, shared; its name dropped) or a
// sequence of pass objects, converted when the plan is made. Only the name is readable.
#include <string>
#include <string_view>
#include <utility>

#include "python/args/elementary.hpp"
#include "python/frame/frame.hpp"
#include "python/transform/pass.hpp"

namespace tessaro_python::transform {
namespace {

using tessaro_transpiler::ControlFlowBranch;

ControlFlowBranch new_plan(std::string name, PipelineOrPassVec::Payload steps) {
  return {std::move(name), into_steps(std::move(steps))};
}

std::string_view name(const ControlFlowBranch& plan) { return plan.name; }

const frame::Block<PyControlFlowPlan, frame::Getter<"name", &name>,
                   frame::Constructor<&new_plan, args::Str, PipelineOrPassVec>>
    plan_block;

}  // namespace
}  // namespace tessaro_python::transform
