// The adapters of Python transformation and composite passes, their artifact class and their
// backward functions. Every operation that calls into Python attaches the thread to the
// interpreter for its whole length and holds no library lock meanwhile.
// Each adapter shows the collector its reference to the pass object (frame/collect.hpp).
#include "python/frame/sole_handle.hpp"
#include "python/transform/python_pass.hpp"

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "python/args/elementary.hpp"
#include "python/frame/collect.hpp"
#include "python/frame/frame.hpp"
#include "python/frame/into_python.hpp"
#include "python/model/model.hpp"
#include "python/sol/sol.hpp"
#include "python/transform/adapter.hpp"
#include "python/transform/transform.hpp"
#include "transform/frame.hpp"
#include "transpiler/envelope.hpp"
#include "transpiler/registry.hpp"

namespace tessaro_python::transform {
namespace {

using tessaro_core::Model;
using tessaro_core::solution::Solution;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_transpiler::AnalysisManager;
using tessaro_transpiler::ArtifactEnvelope;
using tessaro_transpiler::BackwardEnvelope;
using tessaro_transpiler::ErasedArtifact;
using tessaro_transpiler::PassContext;
using tessaro_transpiler::PipelineStep;

// A text attribute of an object, which must be a str.
std::string text_attribute(PyObject* object, const char* name) {
  frame::PyRef value = frame::PyRef::steal(frame::python_code::get_attr_string(object, name));
  std::optional<std::string> text;
  // The null test comes first, so `extract` never sees a failed lookup. A missing attribute and
  // one of another type both end in the same throw.
  if (!value || !args::Str::extract(value.get(), text)) throw_pass_failure();
  return std::move(*text);
}

// `__module__` and `__qualname__` of the class of `object`.
BackwardEnvelope class_path(PyObject* object) {
  // The class is read through `__class__`, not `Py_TYPE`, so an object that overrides that
  // attribute is recorded under the class it reports.
  frame::PyRef cls =
      frame::PyRef::steal(frame::python_code::get_attr_string(object, "__class__"));
  if (!cls) throw_pass_failure();
  std::string module = text_attribute(cls.get(), "__module__");
  // `BackwardEnvelope` serves here as a plain pair of names: `serialize` uses it for the
  // artifact's class too, and moves both strings on into the envelope's artifact fields.
  return {std::move(module), text_attribute(cls.get(), "__qualname__")};
}

frame::PyRef str_object(std::string_view text) {
  frame::PyRef made = frame::PyRef::steal(frame::new_str(text));
  if (!made) throw_pass_failure();
  return made;
}

// The module of full dotted name `module` imported, and ONE attribute of it named by the whole
// `qualname`: a class nested in another (a qualified name with a dot) is not found.
frame::PyRef import_class(const std::string& module, const std::string& qualname) {
  const frame::PyRef module_name = str_object(module);
  frame::PyRef imported = frame::PyRef::steal(frame::python_code::import(module_name.get()));
  if (!imported) throw_pass_failure();
  const frame::PyRef name = str_object(qualname);
  frame::PyRef cls =
      frame::PyRef::steal(frame::python_code::get_attr(imported.get(), name.get()));
  if (!cls) throw_pass_failure();
  return cls;
}

// `serialize()` of the artifact object, in its envelope with the two class paths.
tessaro_serializer::wire::Bytes serialize(const AdapterArtifact& artifact) {
  // `run` is already attached when it gets here through `erase`, so this attachment nests inside
  // the caller's.
  errors::Attached attached;
  BackwardEnvelope artifact_class = class_path(artifact.object.get());
  frame::PyRef bytes = call_reading(artifact.object.get(), "serialize");
  // Only `bytes` or a subclass passes, since the macros below read the object's buffer without a
  // check of their own; a `bytearray` is refused.
  if (!PyBytes_Check(bytes.get())) {
    frame::set_cast_error(bytes.get(), "bytes");
    throw_pass_failure();
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(bytes.get()));
  // The payload is copied by its length, so zero bytes inside it survive. For an artifact of class
  // `Art` and a pass of class `Flip`, both in module `m`, with `serialize()` giving b"ab", the
  // envelope holds "m", "Art", the two bytes, then {"m", "Flip"}.
  ArtifactEnvelope envelope{std::move(artifact_class.pass_module), std::move(artifact_class.pass_qualname),
                            tessaro_serializer::wire::Bytes(data, data + PyBytes_GET_SIZE(bytes.get())),
                            {artifact.pass_module, artifact.pass_qualname}};
  return envelope.encode();
}

// The tag written here is the one `unerase_adapter_artifact` checks before it decodes the data, so
// the two must use the same constant.
ErasedArtifact erase(const AdapterArtifact& artifact) {
  return {std::string(kAdapterArtifactTag), serialize(artifact)};
}

// What `_forward` gave: the model (copied out of the returned object), the artifact, and for a
// composite pass the result object.
struct Forward {
  Model model;
  AdapterArtifact artifact;
  // Null for a transformation pass, whose tuple has no third item.
  frame::PyRef result;
};

// Runs `_forward` for both adapters; `composite` selects the expected tuple, three items or two.
// The pass's class path is read before the call, so a pass without a readable one fails before any
// of its own transformation work is done.
Forward forward(PyObject* pass, const Model& model, const AnalysisManager& cache, bool composite) {
  BackwardEnvelope pass_class = class_path(pass);
  frame::PyRef returned = call_with_model(pass, "_forward", model, cache);
  if (!PyTuple_Check(returned.get())) {
    frame::set_cast_error(returned.get(), "tuple");
    throw_pass_failure();
  }
  // The size must be settled before the `PyTuple_GET_ITEM` calls below, which do no bounds check:
  // item 2 is read only for a composite pass, whose tuple has exactly three items.
  if (PyTuple_GET_SIZE(returned.get()) != (composite ? 3 : 2)) {
    throw TessaroError(ErrorKind::Internal,
                       composite ? "expected (model, artifact, result)" : "expected (_model, _artifact)");
  }
  PyObject* model_object = PyTuple_GET_ITEM(returned.get(), 0);
  expect_instance<model::PyModel>(model_object);
  // Tuple items are borrowed pointers kept alive by `returned`, which is released when this
  // function ends. The artifact and the result therefore take references of their own through
  // `borrow`; `steal` would give away references that belong to the tuple.
  return {model::copy_model(frame::Class<model::PyModel>::content(model_object)),
          {std::move(pass_class.pass_module), std::move(pass_class.pass_qualname),
           HeldObject(frame::PyRef::borrow(PyTuple_GET_ITEM(returned.get(), 1)))},
          composite ? frame::PyRef::borrow(PyTuple_GET_ITEM(returned.get(), 2)) : frame::PyRef()};
}

class PyTransformationPassAdapter final : public PassAdapter<tessaro_transpiler::ErasedTransformPass> {
 public:
  // The keys are read once, when the step is made, so a later change to what the Python object
  // reports does not reach this adapter.
  explicit PyTransformationPassAdapter(PyObject* object)
      : PassAdapter(object), invalidates_(read_keys(object, "invalidates")) {}

  std::string_view id() const override { return kTransformationAdapterId; }
  std::span<const std::string> invalidates() const override { return invalidates_; }
  ErasedArtifact run(Model& model, const PassContext& context) const override {
    // Declared before `done`, and so destroyed after it: the Python references in `done` are
    // released while the thread is still attached.
    errors::Attached attached;
    Forward done = forward(object(), model, context.manager(), false);
    // Serializing comes before the assignment to `model`, so an artifact that cannot be serialized
    // throws with the caller's model unchanged.
    ErasedArtifact erased = erase(done.artifact);
    model = std::move(done.model);
    return erased;
  }

 private:
  std::vector<std::string> invalidates_;
};

class PyCompositePassAdapter final : public PassAdapter<tessaro_transpiler::ErasedCompositePass> {
 public:
  explicit PyCompositePassAdapter(PyObject* object)
      : PassAdapter(object), key_(read_text(object, "provides")), invalidates_(read_keys(object, "invalidates")) {}

  // This id must stay the one `register_adapter_backward` registers, as it ties the pass to its
  // backward function.
  std::string_view id() const override { return kCompositeAdapterId; }
  std::string_view provides() const override { return key_; }
  std::span<const std::string> invalidates() const override { return invalidates_; }
  ErasedArtifact run(Model& model, const PassContext& context, AnalysisManager& cache) const override {
    errors::Attached attached;
    Forward done = forward(object(), model, context.manager(), true);
    ErasedArtifact erased = erase(done.artifact);
    // The result is stored only after the artifact has been serialized, and the model is replaced
    // last. A failed `serialize()` thus leaves both the cache and the model untouched, and a
    // failed store leaves the model untouched.
    store_analysis_result(cache, key_, done.result.get());
    model = std::move(done.model);
    return erased;
  }

 private:
  std::string key_;
  // Owns the strings that the span from `invalidates()` points into, so that span is valid only as
  // long as the adapter lives.
  std::vector<std::string> invalidates_;
};

// The backward function of both adapters: the artifact restored, then `_backward(artifact,
// solution)` of the pass class with the solution moved into a new `PySolution`; the solution is
// moved out again once nothing else refers to it.
Solution adapter_backward(const ErasedArtifact& erased, Solution solution) {
  AdapterArtifact artifact = unerase_adapter_artifact(erased);
  errors::Attached attached;
  // The lambda's scope matters: `argument` and `result` are released on its return, leaving `cell`
  // as the only handle unless Python code kept one. Without that scope these wrappers would still
  // hold the solution at the check below.
  sol::SolutionCell cell = [&] {
    frame::PyRef cls = import_class(artifact.pass_module, artifact.pass_qualname);
    frame::PyRef argument =
        frame::PyRef::steal(frame::Class<sol::PySolution>::create(sol::SolutionCell(std::move(solution))));
    if (!argument) throw_pass_failure();
    frame::PyRef method = str_object("_backward");
    // The method is called on the class itself, with no pass instance, because only the class's
    // names were stored. `_backward` must therefore accept exactly the artifact and the solution,
    // as a static or class method does.
    frame::PyRef result = frame::PyRef::steal(frame::python_code::call_method_obj_args(
        cls.get(), method.get(), artifact.object.get(), argument.get(), nullptr));
    if (!result) throw_pass_failure();
    expect_instance<sol::PySolution>(result.get());
    return frame::Class<sol::PySolution>::content(result.get());
  }();
  // Moving the value out would empty it for every other holder, so a `_backward` that stored the
  // solution somewhere gets an error instead. One that simply returns its argument passes, since
  // both references to that object are gone by now.
  if (!frame::sole_handle(cell)) {
    throw TessaroError(ErrorKind::Internal, "Solution reference leaked out of backwards scope.");
  }
  return std::move(cell.value());
}

}  // namespace

PipelineStep transformation_adapter_step(PyObject* object) {
  // The pointer is converted to the interface type explicitly, since the type of the step's handle
  // is what marks its kind when the step is visited.
  return PipelineStep(std::shared_ptr<const tessaro_transpiler::ErasedTransformPass>(
      std::make_shared<const PyTransformationPassAdapter>(object)));
}

PipelineStep composite_adapter_step(PyObject* object) {
  return PipelineStep(std::shared_ptr<const tessaro_transpiler::ErasedCompositePass>(
      std::make_shared<const PyCompositePassAdapter>(object)));
}

// Reverses `erase`: checks the tag, decodes the envelope, imports the artifact's class and calls
// its `deserialize` with the payload. The tag check and decoding need no interpreter, so the
// thread attaches only after them.
AdapterArtifact unerase_adapter_artifact(const ErasedArtifact& erased) {
  tessaro_transform::check_artifact_tag(kAdapterArtifactTag, erased.type_tag);
  ArtifactEnvelope envelope = ArtifactEnvelope::decode(erased.data);
  errors::Attached attached;
  frame::PyRef cls = import_class(envelope.artifact_module, envelope.artifact_qualname);
  frame::PyRef payload = frame::PyRef::steal(PyBytes_FromStringAndSize(
      reinterpret_cast<const char*>(envelope.payload.data()), static_cast<Py_ssize_t>(envelope.payload.size())));
  if (!payload) throw_pass_failure();
  frame::PyRef method = str_object("deserialize");
  frame::PyRef object = frame::PyRef::steal(
      frame::python_code::call_method_obj_args(cls.get(), method.get(), payload.get(), nullptr));
  if (!object) throw_pass_failure();
  return {std::move(envelope.backward.pass_module), std::move(envelope.backward.pass_qualname),
          HeldObject(std::move(object))};
}

int PyTransformationPassAdapterArtifact::traverse(const AdapterArtifact& artifact, frame::Visitor visit) noexcept {
  return visit(artifact.object.get());
}
// Swaps None in, so the artifact still holds a valid object, and returns the old reference for the
// caller to drop. Releasing it can run Python code, which then finds the field already replaced.
HeldObject PyTransformationPassAdapterArtifact::clear(AdapterArtifact& artifact) noexcept {
  HeldObject dropped(frame::PyRef::borrow(Py_None));
  artifact.object.swap(dropped);
  return dropped;
}

// One function serves both ids because both kinds erase to the same envelope, which names the pass
// class itself; a composite pass's extra result went to the cache and plays no part in the way
// back.
void register_adapter_backward() {
  tessaro_transpiler::register_backward_fn(std::string(kTransformationAdapterId), &adapter_backward);
  tessaro_transpiler::register_backward_fn(std::string(kCompositeAdapterId), &adapter_backward);
}

}  // namespace tessaro_python::transform
