// `PyUnbounded`: the class object stands for an unbounded side; calling it is refused.
#include <string_view>

#include "python/bounds/bounds.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::bounds {
namespace {

[[noreturn]] PyObject* new_unbounded() {
  throw errors::PythonException(errors::ExceptionClass::PyTessaroError,
                                "Unbounded cannot be instantiated directly. Use the `Unbounded` type.");
}

std::string_view text(const PyUnbounded::Content&) { return "Unbounded"; }

const frame::Block<PyUnbounded,
                   frame::Constructor<&new_unbounded>,
                   frame::Slot<Py_tp_repr, &text>,
                   frame::Slot<Py_tp_str, &text>>
    unbounded_block;

}  // namespace
}  // namespace tessaro_python::bounds
