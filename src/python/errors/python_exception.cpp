#include "python/errors/python_exception.hpp"

#include "python/frame/at_exit.hpp"
#include "python/frame/python_errors.hpp"
#include "python/frame/trampoline.hpp"
#include "python/frame/into_python.hpp"
#include "unwind/own_exceptions.hpp"

namespace tessaro_python::errors {

void PythonException::raise() && {
  // Raising runs Python code (an old error's drop, the exception's construction, the collector),
  // often while the exception that carried this one is handled (at_exit.hpp).
  const frame::Handling handling;
  if (target_ == kBuilt) {
    auto* exception = static_cast<PyObject*>(built_.release());
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exception))), exception,
                  PyException_GetTraceback(exception));
    return;
  }
  PyObject* cls = nullptr;
  try {
    cls = target_ == kBuiltin ? builtin_ : exception_class(static_cast<ExceptionClass>(target_));
  } TESSARO_CATCH_OWN(frame::raise_escaped_exception(); return;)
  Py_INCREF(cls);
  std::string message = std::move(message_);
  PyObject* text = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  std::string().swap(message);
  if (text != nullptr) {
    PyErr_SetObject(cls, text);
    frame::python_code::drop(text);
    // Raised as a complete exception object.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (!note_.empty()) add_note(value);
    PyErr_Restore(type, value, traceback);
  }
  frame::python_code::drop(cls);
}

void PythonException::add_note(PyObject* exception) {
  // Without memory for the note the exception goes without it.
  PyObject* note = PyUnicode_FromStringAndSize(note_.data(), static_cast<Py_ssize_t>(note_.size()));
  PyObject* done = note == nullptr ? nullptr : frame::python_code::call_method(exception, "add_note", "O", note);
  frame::python_code::drop_if(note);
  if (done == nullptr) PyErr_Clear();
  frame::python_code::drop_if(done);
}

PyObject* PythonException::build() && {
  if (target_ == kBuilt) return static_cast<PyObject*>(built_.release());
  std::move(*this).raise();
  return frame::fetch_exception();
}

void throw_pending() {
  frame::ensure_error_set();
  throw PythonException::built(frame::fetch_exception());
}

}  // namespace tessaro_python::errors
