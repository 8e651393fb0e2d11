// `PyUnbounded`: the class object stands for an unbounded side; calling it is refused.
#include "python/bounds/bounds.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"

namespace tessaro_python::bounds {
namespace {

constinit frame::Signature<0> new_signature{"PyUnbounded", "__new__", {}, 0};

PyObject* new_unbounded(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  frame::Signature<0>::Arguments a;
  if (!new_signature.match(args, kwargs, a)) return nullptr;
  throw errors::PythonException(errors::ExceptionClass::PyTessaroError,
                                "Unbounded cannot be instantiated directly. Use the `Unbounded` type.");
}

PyObject* text(PyObject* self) {
  frame::SharedRef<PyUnbounded> unbounded(self);
  if (!unbounded) return nullptr;
  return PyUnicode_FromString("Unbounded");
}

const frame::SlotEntry unbounded_slots[] = {
    frame::slot<Py_tp_new, &new_unbounded>(),
    frame::slot<Py_tp_repr, &text>(),
    frame::slot<Py_tp_str, &text>(),
};
frame::MemberBlock unbounded_block{PyUnbounded::state(), {}, unbounded_slots};

}  // namespace
}  // namespace tessaro_python::bounds
