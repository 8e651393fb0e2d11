// The collector's view of step lists, and of the pass framework's classes that hold Python
// objects: the pass manager and the pipeline (their steps), the pass context and the output of a
// run (the Python results in their analysis caches).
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

// Visits what the step's pass holds and adds the step lists it holds to `pending`.
int traverse_step(const PipelineStep& step, frame::Visitor visit, std::vector<Steps>& pending) {
  return std::visit(
      [&](const auto& handle) -> int {
        if (handle.use_count() != 1) return 0;
        using Pass = typename std::decay_t<decltype(handle)>::element_type;
        if constexpr (std::is_same_v<Pass, const tessaro_transpiler::Pipeline>) {
          pending.push_back(handle->steps());
          return 0;
        } else {
          if constexpr (std::is_same_v<Pass, const ErasedControlFlowPass>) {
            if (const IfElsePass* if_else = handle->as_any().template downcast<IfElsePass>()) {
              pending.push_back(if_else->then());
              pending.push_back(if_else->otherwise());
              const auto& condition = if_else->condition();
              if (condition.use_count() == 1) {
                if (int stop = traverse_held(condition.get(), visit)) return stop;
              }
            }
          }
          return traverse_held(handle.get(), visit);
        }
      },
      step.handle());
}

}  // namespace

int traverse_steps(Steps steps, frame::Visitor visit) noexcept {
  // The nested lists still to walk; a flat list allocates nothing.
  std::vector<Steps> pending;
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

int PyTransformationOutput::traverse(const tessaro_transpiler::TransformationOutput& output,
                                     frame::Visitor visit) noexcept {
  return visit_python_results(output.cache, visit);
}
tessaro_transpiler::AnalysisManager PyTransformationOutput::clear(tessaro_transpiler::TransformationOutput& output) noexcept {
  return PyPassContext::clear(output.cache);
}

}  // namespace tessaro_python::transform
