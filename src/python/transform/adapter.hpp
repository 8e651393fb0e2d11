// What the adapters of Python-written passes share, whatever their kind (transformation,
// composite, analysis, meta-analysis, control flow): reading the pass object when its step is
// made, holding it, calling it back with a model and a context, and finding it again from a step.
//
// Reading. The reading methods are called once each, without arguments, in the order the kind
// lists its fields; the first failure ends the construction, and nothing is kept. The base every
// adapter derives from (`PassAdapter`, below) reads the first two and holds the object; the kind's
// own fields follow:
//
//   std::string name = read_text(object, "name");                      // a str
//   std::vector<std::string> requires_ = read_keys(object, "requires");  // a sequence of str, for a
//                                                                        // kind whose row reads it
//   PassObject held(object);                                            // the one reference
//   std::string key = read_text(object, "provides");                    // e.g. an analysis's key
//
// Every failed call into Python (a missing method, an exception, a result of the wrong type) ends
// in `errors::throw_python_failure(ErrorKind::Internal)`: `WithCause` of Internal
// "{qualified type name}: {str}" carrying the exception, raised in Python as `PyTessaroError`
// with the exception as `__cause__`. The binding's fault exception stays the fault it was.
//
// Holding. An adapter keeps its pass object in one `PassObject` field and its `as_any()` gives that
// field, so `python_pass_object(step)` finds the object behind any step made from a Python pass:
// the reverse conversion hands it back, and the cycle collector's traversal can visit it.
//
// Calling. Every operation that calls into Python attaches the thread to the interpreter for its
// whole length (`errors::Attached`); on the pass manager's road the thread holds the lock already.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "error/error.hpp"
#include "python/errors/captured.hpp"
#include "python/frame/collect.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"
#include "python/transform/context.hpp"
#include "python/transform/pass_kinds.hpp"
#include "transpiler/analysis.hpp"
#include "transpiler/step.hpp"

namespace tessaro_python::transform {

// Throws the pending error of a call into Python code as the pass's failure.
[[noreturn]] inline void throw_pass_failure() { errors::throw_python_failure(tessaro_error::ErrorKind::Internal); }

// `method()` of `object`: the result, a new reference.
frame::PyRef call_reading(PyObject* object, const char* method);

// `method()` of `object`, which must return a str (or an instance of a subclass): TypeError
// "'{}' object cannot be cast as 'str'" otherwise.
std::string read_text(PyObject* object, const char* method);

// `method()` of `object`, which must return a sequence of str: a str is refused with TypeError
// "Can't extract `str` to `Vec`", a non-sequence (a set, a generator) with "'{}' object cannot be
// cast as 'Sequence'", an element that is not a str with "'{}' object cannot be cast as 'str'".
std::vector<std::string> read_keys(PyObject* object, const char* method);

// `callable(model, ctx)`: `model` a new `PyModel` over a copy of `model` (its environment shared,
// empty metadata), `ctx` a new `PyPassContext` over a copy of `cache` (its results shared). The
// result, a new reference.
frame::PyRef call_with_model(PyObject* callable, const tessaro_core::Model& model,
                             const tessaro_transpiler::AnalysisManager& cache);
// The same with the method `method` of `object`.
frame::PyRef call_with_model(PyObject* object, const char* method, const tessaro_core::Model& model,
                             const tessaro_transpiler::AnalysisManager& cache);

// A result of a call that must be an object of class D (or of a Python subclass): TypeError
// "'{}' object cannot be cast as '{}'" otherwise, thrown as the pass's failure.
template <class D>
void expect_instance(PyObject* result) {
  if (!frame::Class<D>::downcast(result)) throw_pass_failure();
}

// The one strong reference of an adapter to its pass object, released under the interpreter lock
// (at once when the releasing thread holds it, otherwise once a thread does). `as_any()` of every
// adapter is this field.
class PassObject {
 public:
  explicit PassObject(PyObject* object) noexcept : held_(frame::PyRef::borrow(object)) {}

  PyObject* get() const noexcept { return held_.get(); }

 private:
  HeldObject held_;
};

// The base of every adapter, over the erased interface of its kind: the name, then the requirements
// (as the kind's row says, pass_kinds.hpp) are read, the pass object is held, and the members every
// kind shares are answered from them; a kind reads its other fields after these.
template <class Interface>
class PassAdapter : public Interface, public frame::ReferenceHolder {
 public:
  std::string_view name() const final { return name_; }
  std::span<const std::string> requires_() const final { return required_; }
  std::string display() const final {
    return tessaro_transpiler::pass_display(tessaro_transpiler::StepKindOf<Interface>::value, name_);
  }
  tessaro_transpiler::AnyRef as_any() const final { return tessaro_transpiler::AnyRef(object_); }
  int traverse(frame::Visitor visit) const noexcept final { return visit(object_.get()); }

 protected:
  explicit PassAdapter(PyObject* object)
      : name_(read_text(object, "name")), required_(read_requires(object)), object_(object) {}

  PyObject* object() const noexcept { return object_.get(); }

 private:
  static std::vector<std::string> read_requires(PyObject* object) {
    if constexpr (PythonPassKind<tessaro_transpiler::StepKindOf<Interface>::value>::requirements == Requires::Read) {
      return read_keys(object, "requires");
    } else {
      return {};
    }
  }

  std::string name_;
  std::vector<std::string> required_;
  PassObject object_;
};

// The pass object behind a step made from a Python-written pass (a borrowed reference, valid while
// the step lives); null for any other step.
PyObject* python_pass_object(const tessaro_transpiler::PipelineStep& step) noexcept;

}  // namespace tessaro_python::transform
