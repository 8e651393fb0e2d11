#include "python/transform/analysis_adapters.hpp"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/errors/python_exception.hpp"
#include "python/frame/collect.hpp"
#include "python/transform/adapter.hpp"
#include "python/transform/context.hpp"
#include "python/transform/pass.hpp"
#include "python/transform/transform.hpp"
#include "transform/frame.hpp"

namespace tessaro_python::transform {
namespace {

using tessaro_core::Model;
using tessaro_transpiler::AnalysisManager;
using tessaro_transpiler::AnyRef;
using tessaro_transpiler::ControlFlowBranch;
using tessaro_transpiler::PassContext;

// The fields are read in the order they are declared.
class PyAnalysisPassAdapter final : public tessaro_transpiler::ErasedAnalysisPass, public frame::ReferenceHolder {
 public:
  explicit PyAnalysisPassAdapter(PyObject* object)
      : name_(read_text(object, "name")),
        required_(read_keys(object, "requires")),
        provides_(read_text(object, "provides")),
        object_(object) {}

  std::string_view name() const override { return name_; }
  std::string_view key() const override { return provides_; }
  std::span<const std::string> requires_() const override { return required_; }
  // The result, None included, replaces what the key held; the model `_run` gets is a copy.
  void run(const Model& model, const PassContext& context, AnalysisManager& cache) const override {
    const errors::Attached attached;
    const frame::PyRef result = call_with_model(object_.get(), "_run", model, context.manager());
    store_analysis_result(cache, provides_, result.get());
  }
  std::string display() const override { return tessaro_transform::analysis_display(name_); }
  AnyRef as_any() const override { return AnyRef(object_); }
  int traverse(frame::Visitor visit) const noexcept override { return visit(object_.get()); }

 private:
  std::string name_;
  std::vector<std::string> required_;
  std::string provides_;
  PassObject object_;
};

class PyMetaAnalysisPassAdapter final : public tessaro_transpiler::ErasedMetaAnalysisPass, public frame::ReferenceHolder {
 public:
  explicit PyMetaAnalysisPassAdapter(PyObject* object)
      : name_(read_text(object, "name")), provides_(read_text(object, "provides")), object_(object) {}

  std::string_view name() const override { return name_; }
  std::string_view key() const override { return provides_; }
  void run(std::span<const tessaro_transpiler::PipelineStep> steps, AnalysisManager& cache) const override {
    const errors::Attached attached;
    const frame::PyRef passes = pass_objects(steps);
    const frame::PyRef run = frame::PyRef::steal(PyUnicode_FromString("_run"));
    if (!run) throw_pass_failure();
    const frame::PyRef result = frame::PyRef::steal(PyObject_CallMethodOneArg(object_.get(), run.get(), passes.get()));
    if (!result) throw_pass_failure();
    store_meta_analysis_result(cache, provides_, result.get());
  }
  std::string display() const override { return "\U0001F52D " + name_; }
  AnyRef as_any() const override { return AnyRef(object_); }
  int traverse(frame::Visitor visit) const noexcept override { return visit(object_.get()); }

 private:
  // A step without a Python form keeps its Compilation error; a failure to make an object is the
  // pass's failure.
  static frame::PyRef pass_objects(std::span<const tessaro_transpiler::PipelineStep> steps) {
    try {
      return FromSteps::to_pypasses(steps);
    } catch (errors::PythonException& error) {
      std::move(error).raise();
      throw_pass_failure();
    }
  }

  std::string name_;
  std::string provides_;
  PassObject object_;
};

class PyControlFlowPassAdapter final : public tessaro_transpiler::ErasedControlFlowPass, public frame::ReferenceHolder {
 public:
  explicit PyControlFlowPassAdapter(PyObject* object)
      : name_(read_text(object, "name")),
        required_(read_keys(object, "requires")),
        invalidates_(read_keys(object, "invalidates")),
        provides_(read_keys(object, "provides")),
        object_(object) {}

  std::string_view name() const override { return name_; }
  std::span<const std::string> requires_() const override { return required_; }
  std::span<const std::string> provides() const override { return provides_; }
  std::span<const std::string> invalidates() const override { return invalidates_; }
  // The plan's name and its steps, which share their passes with the plan.
  ControlFlowBranch run(const Model& model, const PassContext& context) const override {
    const errors::Attached attached;
    const frame::PyRef plan = call_with_model(object_.get(), "_run", model, context.manager());
    expect_instance<PyControlFlowPlan>(plan.get());
    return frame::Class<PyControlFlowPlan>::content(plan.get());
  }
  std::string display() const override { return "\U0001F500 " + name_; }
  AnyRef as_any() const override { return AnyRef(object_); }
  int traverse(frame::Visitor visit) const noexcept override { return visit(object_.get()); }

 private:
  std::string name_;
  std::vector<std::string> required_;
  std::vector<std::string> invalidates_;
  std::vector<std::string> provides_;
  PassObject object_;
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
  return tessaro_transpiler::PipelineStep(std::shared_ptr<const tessaro_transpiler::ErasedControlFlowPass>(
      std::make_shared<const PyControlFlowPassAdapter>(object)));
}

}  // namespace tessaro_python::transform
