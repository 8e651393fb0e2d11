// The collector's view of step lists, and of the pass framework's classes that hold Python
// objects: the pass manager, the pipeline and the control-flow plan (their steps), the pass
// context and the output of a run (the Python results in their analysis caches).
#include "python/frame/sole_handle.hpp"
#include "python/transform/references.hpp"

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "python/transform/context.hpp"
#include "python/transform/transform.hpp"
#include "transform/control_flow/ifelse/pass.hpp"
#include "transpiler/erased.hpp"
#include "transpiler/pipeline.hpp"

namespace tessaro_python::transform {
namespace {

using tessaro_transform::control_flow::ifelse::IfElsePass;
using tessaro_transpiler::ErasedControlFlowPass;
using tessaro_transpiler::PipelineStep;
using Steps = std::span<const PipelineStep>;

// The objects of `object` when it is a reference holder.
template <class Interface>
int traverse_held(const Interface* object, frame::Visitor visit) noexcept {
  const frame::ReferenceHolder* holder = frame::reference_holder(object);
  return holder != nullptr ? holder->traverse(visit) : 0;
}

// Visits the pass's condition when its handle is the only one and adds its branches to `pending`.
int enter_if_else(const IfElsePass& pass, frame::Visitor visit, std::vector<Steps>& pending) {
  pending.push_back(pass.then());
  pending.push_back(pass.otherwise());
  const auto& condition = pass.condition();
  return frame::sole_handle(condition) ? traverse_held(condition.get(), visit) : 0;
}

// Visits what the step's pass holds and adds the step lists it holds to `pending`.
int traverse_step(const PipelineStep& step, frame::Visitor visit, std::vector<Steps>& pending) {
  return std::visit(
      [&](const auto& handle) -> int {
        if (!frame::sole_handle(handle)) return 0;
        using Pass = typename std::decay_t<decltype(handle)>::element_type;
        if constexpr (std::is_same_v<Pass, const tessaro_transpiler::Pipeline>) {
          pending.push_back(handle->steps());
          return 0;
        } else {
          if constexpr (std::is_same_v<Pass, const ErasedControlFlowPass>) {
            if (const IfElsePass* if_else = handle->as_any().template downcast<IfElsePass>()) {
              if (int stop = enter_if_else(*if_else, visit, pending)) return stop;
            }
          }
          return traverse_held(handle.get(), visit);
        }
      },
      step.handle());
}

// Walks `steps`, then the lists in `pending` and those they add.
int walk(Steps steps, frame::Visitor visit, std::vector<Steps>& pending) noexcept {
  try {
    while (true) {
      for (const PipelineStep& step : steps) {
        if (int stop = traverse_step(step, visit, pending)) return stop;
      }
      if (pending.empty()) return 0;
      steps = pending.back();
      pending.pop_back();
    }
  } catch (const std::bad_alloc&) {
    // The rest stays unvisited: its objects look referenced from elsewhere and stay alive.
  }
  return 0;
}

}  // namespace

int traverse_steps(Steps steps, frame::Visitor visit) noexcept {
  std::vector<Steps> pending;  // the nested lists still to walk; a flat list allocates nothing
  return walk(steps, visit, pending);
}

int traverse_if_else(const IfElsePass& pass, frame::Visitor visit) noexcept {
  std::vector<Steps> pending;
  try {
    if (int stop = enter_if_else(pass, visit, pending)) return stop;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return walk({}, visit, pending);
}

int PyPassManager::traverse(const tessaro_transpiler::PassManager& manager, frame::Visitor visit) noexcept {
  return traverse_steps(manager.steps(), visit);
}
tessaro_transpiler::PassManager PyPassManager::clear(tessaro_transpiler::PassManager& manager) noexcept {
  return std::exchange(manager, tessaro_transpiler::PassManager());
}

int PyPipeline::traverse(const tessaro_transpiler::Pipeline& pipeline, frame::Visitor visit) noexcept {
  return traverse_steps(pipeline.steps(), visit);
}
tessaro_transpiler::Pipeline PyPipeline::clear(tessaro_transpiler::Pipeline& pipeline) {
  return std::exchange(pipeline, tessaro_transpiler::Pipeline(pipeline.name(), {}));
}

int PyPassContext::traverse(const tessaro_transpiler::AnalysisManager& cache, frame::Visitor visit) noexcept {
  return visit_python_results(cache, visit);
}
tessaro_transpiler::AnalysisManager PyPassContext::clear(tessaro_transpiler::AnalysisManager& cache) noexcept {
  return std::exchange(cache, tessaro_transpiler::AnalysisManager());
}

int PyControlFlowPlan::traverse(const tessaro_transpiler::ControlFlowBranch& plan, frame::Visitor visit) noexcept {
  return traverse_steps(plan.steps, visit);
}
std::vector<PipelineStep> PyControlFlowPlan::clear(tessaro_transpiler::ControlFlowBranch& plan) noexcept {
  return std::exchange(plan.steps, {});
}

int PyTransformationOutput::traverse(const tessaro_transpiler::TransformationOutput& output,
                                     frame::Visitor visit) noexcept {
  return visit_python_results(output.cache, visit);
}
tessaro_transpiler::AnalysisManager PyTransformationOutput::clear(tessaro_transpiler::TransformationOutput& output) noexcept {
  return PyPassContext::clear(output.cache);
}

}  // namespace tessaro_python::transform
