#include "python/args/arg_union.hpp"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "python/frame/into_python.hpp"

namespace tessaro_python::args::detail {
namespace {

// Each exception along the chain of causes of `exception`, as ", caused by " and its description.
// A cause met twice ends the chain.
void append_causes(std::string& out, PyObject* exception) {
  if (exception == nullptr) return;
  std::vector<PyObject*> seen{exception};
  PyObject* cause = PyException_GetCause(exception);
  while (cause != nullptr && std::find(seen.begin(), seen.end(), cause) == seen.end()) {
    out += ", caused by ";
    frame::append_exception_description(out, cause);
    seen.push_back(cause);
    PyObject* next = PyException_GetCause(cause);
    frame::python_code::drop(cause);
    cause = next;
  }
  frame::python_code::drop_if(cause);
}

}  // namespace

void raise_union_error(std::string_view union_name, std::span<const char* const> names,
                       std::span<PyObject* const> errors) {
  // The forced unwind of a thread that the interpreter ends at exit, which an exception's text may
  // start, passes and leaves the errors as they are: it may touch no object.
  std::string text;
  try {
    text = "failed to extract enum " + std::string(union_name) + " ('";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) text += " | ";
      text += names[i];
    }
    text += "')";
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The alternative's failure, wrapped as the field of the alternative that it is.
      text += "\n- variant ";
      text += names[i];
      text += " (";
      text += names[i];
      text += "): TypeError: failed to extract field ";
      text += union_name;
      text += "::";
      text += names[i];
      text += ".0, caused by ";
      frame::append_exception_description(text, errors[i]);
      append_causes(text, errors[i]);
    }
  } catch (const std::bad_alloc&) {
    for (PyObject* error : errors) frame::python_code::drop_if(error);
    PyErr_NoMemory();
    return;
  }
  for (PyObject* error : errors) frame::python_code::drop_if(error);
  if (PyObject* message = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))) {
    PyErr_SetObject(PyExc_TypeError, message);
    frame::python_code::drop(message);
  }
}

}  // namespace tessaro_python::args::detail
