// `PyPassManager(passes)` and the output of its runs, `PyTransformationOutput`. `add` borrows the
// manager exclusively, the rest shared; both classes run guarded.
#include <optional>
#include <utility>
#include <vector>

#include "python/classes.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/frame.hpp"
#include "python/transform/builtin/pass_members.hpp"
#include "python/transform/context.hpp"
#include "python/transform/pass.hpp"
#include "python/transform/record.hpp"
#include "transpiler/manager.hpp"

namespace tessaro_python::transform {

sol::SolutionCell map_back(const tessaro_transpiler::TransformationRecord& record, const sol::SolutionCell& solution) {
  tessaro_core::solution::Solution copy = *solution.read();
  return sol::SolutionCell(record.backward(std::move(copy)));
}

namespace {

using tessaro_transpiler::PassManager;
using tessaro_transpiler::TransformationOutput;

PassManager new_manager(std::optional<std::vector<PyPass>> passes) {
  if (!passes) return PassManager();
  return PassManager::from_steps(into_steps(*passes));
}

// The step is made before the manager changes, so a refused pass leaves it as it was.
void add(PassManager& manager, PyObject* pass) {
  PipelineStep step = PyPass::extract(pass).into_step();
  manager = std::move(manager).add_step(std::move(step));
}

// `copy` is the input's plain copy, taken under its read lock when the argument was converted;
// the run works on a deep copy of it on a new environment, and no lock is held while passes run.
TransformationOutput run(const PassManager& manager, model::ModelContent copy) {
  tessaro_core::Model deep = copy.cell.read()->deep_clone();
  return manager.run(std::move(deep));
}

sol::SolutionCell backwards(const PassManager&, sol::SolutionCell solution, PyObject* ir) {
  frame::SharedRef<PyTransformationOutput> output(ir);
  if (!output) errors::throw_pending();
  return map_back(output->record, solution);
}

const frame::Block<PyPassManager, frame::Constructor<&new_manager, frame::OrNone<PassList>>,
                   frame::Method<"add($self, pass)", &add, frame::Object>,
                   frame::Method<"run($self, model)", &run, PassModel>,
                   frame::Method<"backwards($self, solution, ir)", &backwards, args::Instance<sol::PySolution>,
                                 args::InstanceObject<PyTransformationOutput>>,
                   frame::Str, frame::Repr>
    manager_block;

model::ModelContent output_model(const TransformationOutput& output) { return model::content_of(output.model); }
tessaro_transpiler::TransformationRecord output_record(const TransformationOutput& output) { return output.record; }
PyObject* output_context(const TransformationOutput& output) { return context_object(output.cache); }

const frame::Block<PyTransformationOutput, frame::Getter<"record", &output_record>,
                   frame::Getter<"model", &output_model>, frame::Getter<"context", &output_context>>
    output_block;

}  // namespace
}  // namespace tessaro_python::transform
