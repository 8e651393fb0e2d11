/*
 * Calls methods of Python pass objects and turns each outcome into a C++ value, an owned reference
 * or a thrown pass failure. Reading goes through `call_reading` and then a converter, while
 * running a pass goes through `call_with_model`, which builds the two Python arguments first.
 * Nothing here attaches the thread to the interpreter, so a caller must have done so.
 */
#include "python/transform/adapter.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "python/args/elementary.hpp"
#include "python/frame/into_python.hpp"
#include "python/model/model.hpp"

namespace tessaro_python::transform {

frame::PyRef call_reading(PyObject* object, const char* method) {
  frame::PyRef result =
      frame::PyRef::steal(frame::python_code::call_method(object, method, nullptr));
  if (!result) throw_pass_failure();
  return result;
}

namespace {

// `method()` of `object` converted by C.
template <class C>
typename C::Payload read_as(PyObject* object, const char* method) {
  frame::PyRef result = call_reading(object, method);
  std::optional<typename C::Payload> value;
  // A refused conversion is reported through the pending Python error, so it ends the same way as
  // a failed call.
  if (!C::extract(result.get(), value)) throw_pass_failure();
  return std::move(*value);
}

}  // namespace

std::string read_text(PyObject* object, const char* method) { return read_as<args::Str>(object, method); }

std::vector<std::string> read_keys(PyObject* object, const char* method) {
  return read_as<args::Seq<args::Str>>(object, method);
}

frame::PyRef call_with_model(PyObject* callable, const tessaro_core::Model& model,
                             const tessaro_transpiler::AnalysisManager& cache) {
  frame::PyRef model_object = frame::PyRef::steal(frame::Class<model::PyModel>::create(model::content_of(model)));
  if (!model_object) throw_pass_failure();
  frame::PyRef context = frame::PyRef::steal(context_object(cache));
  if (!context) throw_pass_failure();
  // The array only borrows; `model_object` and `context` keep both arguments alive until the call
  // returns.
  PyObject* arguments[] = {model_object.get(), context.get()};
  frame::PyRef result =
      frame::PyRef::steal(frame::python_code::vectorcall(callable, arguments, 2, nullptr));
  if (!result) throw_pass_failure();
  return result;
}

frame::PyRef call_with_model(PyObject* object, const char* method, const tessaro_core::Model& model,
                             const tessaro_transpiler::AnalysisManager& cache) {
  // The attribute is looked up on every call, and the bound method supplies self, so just the
  // model and context are passed.
  frame::PyRef bound = frame::PyRef::steal(frame::python_code::get_attr_string(object, method));
  if (!bound) throw_pass_failure();
  return call_with_model(bound.get(), model, cache);
}

PyObject* python_pass_object(const tessaro_transpiler::PipelineStep& step) noexcept {
  const tessaro_transpiler::ErasedPass* pass = step.pass();
  if (pass == nullptr) return nullptr;
  // A pass whose `as_any()` holds some other type gives null here.
  const PassObject* held = pass->as_any().downcast<PassObject>();
  return held != nullptr ? held->get() : nullptr;
}

}  // namespace tessaro_python::transform
