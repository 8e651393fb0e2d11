// Hooks for the cycle-collection tests: steps and conditions that hold a Python object (as the
// adapters of passes written in Python do), an output whose cache holds a Python result, the
// collector run while a map's lock or an object's borrow is held, and the clear slot called
// directly.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "hook_classes.hpp"
#include "python/args/boolean.hpp"
#include "python/args/elementary.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/collect.hpp"
#include "python/frame/frame.hpp"
#include "python/metadata/metadata.hpp"
#include "python/model/model.hpp"
#include "python/transform/context.hpp"
#include "python/transform/references.hpp"
#include "python/transform/transform.hpp"
#include "transform/control_flow/ifelse/pass.hpp"
#include "transform/frame.hpp"
#include "transpiler/erased.hpp"
#include "transpiler/manager.hpp"

namespace tessaro_hooks {
namespace {

namespace transform = tessaro_python::transform;
namespace model = tessaro_python::model;
namespace ifelse = tessaro_transform::control_flow::ifelse;
using frame::PyRef;
using tessaro_transpiler::PipelineStep;

using ModelCopy = tessaro_python::args::Adapter<model::PyModel, "", "", &model::clone_content>;

// A transformation that changes nothing and holds one Python object.
class HoldingPass final : public tessaro_transpiler::ErasedTransformPass, public frame::ReferenceHolder {
 public:
  explicit HoldingPass(PyObject* object) : object_(PyRef::borrow(object)) {}

  std::string_view id() const override { return "hooks::holding"; }
  std::string_view name() const override { return "holding"; }
  std::span<const std::string> requires_() const override { return {}; }
  std::span<const std::string> invalidates() const override { return {}; }
  tessaro_transpiler::ErasedArtifact run(tessaro_core::Model&, const tessaro_transpiler::PassContext&) const override {
    return {"hooks::holding", {}};
  }
  std::string display() const override { return "holding"; }
  tessaro_transpiler::AnyRef as_any() const override { return tessaro_transpiler::AnyRef(*this); }
  int traverse(frame::Visitor visit) const noexcept override { return visit(object_.get()); }

 private:
  PyRef object_;
};

// A condition that always holds and keeps one Python object.
class HoldingCondition final : public ifelse::ConditionPredicate, public frame::ReferenceHolder {
 public:
  explicit HoldingCondition(PyObject* object) : object_(PyRef::borrow(object)) {}

  bool eval(const tessaro_core::Model&, const tessaro_transpiler::PassContext&) const override { return true; }
  int traverse(frame::Visitor visit) const noexcept override { return visit(object_.get()); }

 private:
  PyRef object_;
};

PipelineStep holding_step(PyObject* object) { return PipelineStep(std::make_shared<const HoldingPass>(object)); }

// holding_pipeline(obj): a new PyPipeline "holding" of one step whose pass holds `obj`.
tessaro_transpiler::Pipeline holding_pipeline(PyObject* object) {
  return tessaro_transpiler::Pipeline("holding", {holding_step(object)});
}

// if_else_pipeline(condition, then): a new PyPipeline "branching" of one if-else step whose
// condition holds `condition` and whose then branch is one step holding `then`.
tessaro_transpiler::Pipeline if_else_pipeline(PyObject* condition, PyObject* then) {
  return tessaro_transpiler::Pipeline(
      "branching", {tessaro_transform::into_step(ifelse::IfElsePass(std::make_shared<const HoldingCondition>(condition),
                                                                   {holding_step(then)}, {}, "branch"))});
}

// if_else_visits(condition, then, shared): what the traversal of an if-else pass held by value
// visits, its condition holding `condition` (and, when `shared`, held by a second handle too) and
// its then branch one step holding `then`.
PyObject* if_else_visits(PyObject* condition, PyObject* then, bool shared) {
  auto predicate = std::make_shared<const HoldingCondition>(condition);
  const ifelse::IfElsePass pass(shared ? predicate : std::move(predicate), {holding_step(then)}, {}, "branch");
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  const frame::Visitor append(
      [](PyObject* object, void* into) { return PyList_Append(static_cast<PyObject*>(into), object); }, list.get());
  return transform::traverse_if_else(pass, append) == 0 ? list.release() : nullptr;
}

// output_with_result(model, key, value): the output of an empty run on the model, its cache holding
// `value` under `key` as a Python analysis result.
tessaro_transpiler::TransformationOutput output_with_result(model::ModelContent copy, std::string key,
                                                             PyObject* value) {
  tessaro_transpiler::TransformationOutput output = tessaro_transpiler::PassManager().run(copy.cell.read()->deep_clone());
  transform::store_analysis_result(output.cache, std::move(key), value);
  return output;
}

// A full collection, then gc.get_referents(object): what the traversal of `object` visits.
PyObject* collect_then_referents(PyObject* object) {
  PyGC_Collect();
  PyRef gc = PyRef::steal(PyImport_ImportModule("gc"));
  if (!gc) return nullptr;
  return PyObject_CallMethod(gc.get(), "get_referents", "O", object);
}
// clear(obj): the clear slot of the object's type, run on it; the object back.
PyObject* clear(PyObject* object) {
  inquiry slot = Py_TYPE(object)->tp_clear;
  if (slot == nullptr) {
    PyErr_SetString(PyExc_TypeError, "no clear slot");
    return nullptr;
  }
  slot(object);
  return Py_NewRef(object);
}

// collect_while_locked(metadata): a collection and the metadata object's referents while this
// thread holds the map's write lock.
PyObject* collect_while_locked(PyObject* object) {
  frame::SharedRef<tessaro_python::metadata::PyModelMetadata> metadata(object);
  if (!metadata) tessaro_python::errors::throw_pending();
  const auto held = metadata->write();
  return collect_then_referents(object);
}

// collect_while_borrowed(pipeline): the same while the pipeline is borrowed exclusively.
PyObject* collect_while_borrowed(PyObject* object) {
  frame::Borrow borrow;
  if (frame::Class<transform::PyPipeline>::extract_ref_mut(object, borrow) == nullptr) {
    tessaro_python::errors::throw_pending();
  }
  return collect_then_referents(object);
}

const frame::Block<PyHook, frame::Method<"holding_pipeline(obj)", &holding_pipeline, frame::Object>,
                   frame::Method<"if_else_pipeline(condition, then)", &if_else_pipeline, frame::Object, frame::Object>,
                   frame::Method<"if_else_visits(condition, then, shared)", &if_else_visits, frame::Object,
                                 frame::Object, tessaro_python::args::Bool>,
                   frame::Method<"output_with_result(model, key, value)", &output_with_result, ModelCopy,
                                 tessaro_python::args::Str, frame::Object>,
                   frame::Method<"collect_while_locked(metadata)", &collect_while_locked, frame::Object>,
                   frame::Method<"collect_while_borrowed(pipeline)", &collect_while_borrowed, frame::Object>,
                   frame::Method<"clear(obj)", &clear, frame::Object>>
    collect_block;

}  // namespace
}  // namespace tessaro_hooks
