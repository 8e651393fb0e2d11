#include "python/transform/adapter.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "python/args/elementary.hpp"
#include "python/model/model.hpp"

namespace tessaro_python::transform {

frame::PyRef call_reading(PyObject* object, const char* method) {
  frame::PyRef result = frame::PyRef::steal(PyObject_CallMethod(object, method, nullptr));
  if (!result) throw_pass_failure();
  return result;
}

namespace {

// `method()` of `object` converted by C.
template <class C>
typename C::Payload read_as(PyObject* object, const char* method) {
  frame::PyRef result = call_reading(object, method);
  std::optional<typename C::Payload> value;
  if (!C::extract(result.get(), value)) throw_pass_failure();
  return std::move(*value);
}

}  // namespace

std::string read_text(PyObject* object, const char* method) { return read_as<args::Str>(object, method); }

std::vector<std::string> read_keys(PyObject* object, const char* method) {
  return read_as<args::Seq<args::Str>>(object, method);
}

frame::PyRef call_with_model(PyObject* object, const char* method, const tessaro_core::Model& model,
                             const tessaro_transpiler::AnalysisManager& cache) {
  frame::PyRef model_object = frame::PyRef::steal(frame::Class<model::PyModel>::create(model::content_of(model)));
  if (!model_object) throw_pass_failure();
  frame::PyRef context = frame::PyRef::steal(context_object(cache));
  if (!context) throw_pass_failure();
  frame::PyRef name = frame::PyRef::steal(PyUnicode_FromString(method));
  if (!name) throw_pass_failure();
  frame::PyRef result =
      frame::PyRef::steal(PyObject_CallMethodObjArgs(object, name.get(), model_object.get(), context.get(), nullptr));
  if (!result) throw_pass_failure();
  return result;
}

PyObject* python_pass_object(const tessaro_transpiler::PipelineStep& step) noexcept {
  return std::visit(
      [](const auto& pass) -> PyObject* {
        using Held = std::decay_t<decltype(pass)>;
        if constexpr (std::is_same_v<Held, std::shared_ptr<const tessaro_transpiler::Pipeline>>) {
          return nullptr;
        } else {
          const PassObject* held = pass->as_any().template downcast<PassObject>();
          return held != nullptr ? held->get() : nullptr;
        }
      },
      step.handle());
}

}  // namespace tessaro_python::transform
