/*
 * Turns Python-written analysis, meta-analysis and control-flow passes into pipeline steps. Making
 * a step reads the object's fields through the `PassAdapter` base and then the adapter's own
 * members, and a failed read throws before any step exists. Each run attaches to the interpreter,
 * calls `_run`, and either stores the result in the cache under the key read at construction or
 * returns the plan as a branch.
 */
#include "python/transform/analysis_adapters.hpp"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/errors/python_exception.hpp"
#include "python/frame/into_python.hpp"
#include "python/transform/adapter.hpp"
#include "python/transform/context.hpp"
#include "python/transform/pass.hpp"
#include "python/transform/transform.hpp"

namespace tessaro_python::transform {
namespace {

using tessaro_core::Model;
using tessaro_transpiler::AnalysisManager;
using tessaro_transpiler::ControlFlowBranch;
using tessaro_transpiler::PassContext;

// The fields are read in the order they are declared, after the base's.
class PyAnalysisPassAdapter final : public PassAdapter<tessaro_transpiler::ErasedAnalysisPass> {
 public:
  explicit PyAnalysisPassAdapter(PyObject* object) : PassAdapter(object), key_(read_text(object, "provides")) {}

  std::string_view key() const override { return key_; }
  // The result, None included, replaces what the key held; the model `_run` gets is a copy.
  void run(const Model& model, const PassContext& context, AnalysisManager& cache) const override {
    // Declared first so that it is destroyed last: the references below are then released while
    // the thread is still attached, also when a call throws.
    const errors::Attached attached;
    const frame::PyRef result = call_with_model(object(), "_run", model, context.manager());
    store_analysis_result(cache, key_, result.get());
  }

 private:
  std::string key_;
};

class PyMetaAnalysisPassAdapter final : public PassAdapter<tessaro_transpiler::ErasedMetaAnalysisPass> {
 public:
  explicit PyMetaAnalysisPassAdapter(PyObject* object) : PassAdapter(object), key_(read_text(object, "provides")) {}

  std::string_view key() const override { return key_; }
  void run(std::span<const tessaro_transpiler::PipelineStep> steps, AnalysisManager& cache) const override {
    const errors::Attached attached;
    // The list is made before `_run` is called, so a step that cannot be converted ends the run
    // with the cache entry untouched.
    const frame::PyRef passes = pass_objects(steps);
    const frame::PyRef run = frame::PyRef::steal(PyUnicode_FromString("_run"));
    if (!run) throw_pass_failure();
    const frame::PyRef result = frame::PyRef::steal(
        frame::python_code::call_method_one_arg(object(), run.get(), passes.get()));
    if (!result) throw_pass_failure();
    store_meta_analysis_result(cache, key_, result.get());
  }

 private:
  // A step without a Python form keeps its Compilation error; a failure to make an object is the
  // pass's failure.
  static frame::PyRef pass_objects(std::span<const tessaro_transpiler::PipelineStep> steps) {
    // Only a `PythonException` is caught. `raise()` makes it the pending error again, which
    // `throw_pass_failure` needs in order to wrap it with its cause; errors of other types pass
    // through unchanged.
    try {
      return FromSteps::to_pypasses(steps);
    } catch (errors::PythonException& error) {
      std::move(error).raise();
      throw_pass_failure();
    }
  }

  std::string key_;
};

class PyControlFlowPassAdapter final : public PassAdapter<tessaro_transpiler::ErasedControlFlowPass> {
 public:
  explicit PyControlFlowPassAdapter(PyObject* object)
      : PassAdapter(object), invalidates_(read_keys(object, "invalidates")), provides_(read_keys(object, "provides")) {}

  std::span<const std::string> provides() const override { return provides_; }
  std::span<const std::string> invalidates() const override { return invalidates_; }
  // The plan's name and its steps, which share their passes with the plan.
  ControlFlowBranch run(const Model& model, const PassContext& context) const override {
    const errors::Attached attached;
    const frame::PyRef plan = call_with_model(object(), "_run", model, context.manager());
    // This check must come before `content`, which reads the object as a `PyControlFlowPlan`. A
    // `_run` that returns None, for example, ends here as a pass failure.
    expect_instance<PyControlFlowPlan>(plan.get());
    // The branch is returned by value, so it is complete before `plan` drops its reference.
    return frame::Class<PyControlFlowPlan>::content(plan.get());
  }

 private:
  // Members are initialised in declaration order, so `invalidates()` is called before
  // `provides()`. Swapping these two fields would change the call order, and with it which failure
  // is reported when both would fail.
  std::vector<std::string> invalidates_;
  std::vector<std::string> provides_;
};

}  // namespace

tessaro_transpiler::PipelineStep analysis_adapter_step(PyObject* object) {
  return tessaro_transpiler::PipelineStep(
      std::shared_ptr<const tessaro_transpiler::ErasedAnalysisPass>(std::make_shared<const PyAnalysisPassAdapter>(object)));
}

tessaro_transpiler::PipelineStep meta_analysis_adapter_step(PyObject* object) {
  return tessaro_transpiler::PipelineStep(std::shared_ptr<const tessaro_transpiler::ErasedMetaAnalysisPass>(
      std::make_shared<const PyMetaAnalysisPassAdapter>(object)));
}

tessaro_transpiler::PipelineStep control_flow_adapter_step(PyObject* object) {
  // The adapter is converted to the erased interface of its kind before it reaches the step, which
  // shares ownership of it.
  return tessaro_transpiler::PipelineStep(std::shared_ptr<const tessaro_transpiler::ErasedControlFlowPass>(
      std::make_shared<const PyControlFlowPassAdapter>(object)));
}

}  // namespace tessaro_python::transform
