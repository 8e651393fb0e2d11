/*
 * Moves errors between the interpreter's pending slot and owned exception objects.
 * `fetch_exception` empties the slot into one object; the two wrapping functions build a new error
 * from it and set that through `raise_with_cause`. `append_exception_description` takes its text
 * from `object_text`, which turns a failed conversion into a fallback instead of a second error.
 */
#include "python/frame/python_errors.hpp"

#include "python/frame/into_python.hpp"

namespace tessaro_python::frame {
namespace {

// Raises `error` (an exception object, reference taken over) with `cause` as its cause.
void raise_with_cause(PyObject* error, PyObject* cause) {
  if (cause != nullptr) PyException_SetCause(error, cause);  // takes over `cause`
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error)), error);
  // PyErr_SetObject takes its own reference, so the one handed in ends here.
  python_code::drop(error);
}

}  // namespace

PyObject* fetch_exception() {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) return nullptr;
  PyErr_NormalizeException(&type, &value, &traceback);
  // Normalising does not attach the traceback, which would be lost when its reference is dropped
  // below.
  if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
  python_code::drop_if(type);
  python_code::drop_if(traceback);
  return value;
}

std::string object_text(PyObject* object, PyObject* (*convert)(PyObject*), const char* fallback) {
  PyObject* text = convert(object);
  const char* utf8 = nullptr;
  Py_ssize_t size = 0;
  if (text != nullptr) utf8 = PyUnicode_AsUTF8AndSize(text, &size);
  std::string out;
  if (utf8 != nullptr) {
    out.assign(utf8, static_cast<std::size_t>(size));
  } else {
    // Reached when `convert` fails and also when its text has no UTF-8 form, such as a lone
    // surrogate.
    PyErr_Clear();
    out = fallback;
  }
  // `utf8` points into `text`, so the copy is made before this drop.
  python_code::drop_if(text);
  return out;
}

void append_exception_description(std::string& out, PyObject* exception) {
  if (exception == nullptr) {
    out += "SystemError: attempted to fetch exception but none was set";
    return;
  }
  PyObject* type_name = PyType_GetQualName(Py_TYPE(exception));
  if (type_name != nullptr) {
    out += object_text(type_name, python_code::str, "<failed to extract type name>");
    python_code::drop(type_name);
  } else {
    PyErr_Clear();
    out += "<failed to extract type name>";
  }
  out += ": ";
  out += object_text(exception, python_code::str, "<exception str() failed>");
}

void ensure_error_set() {
  if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
}

void chain_runtime_error(const std::string& message) {
  ensure_error_set();
  PyObject* cause = fetch_exception();
  PyObject* error = python_code::call_function(PyExc_RuntimeError, "s", message.c_str());
  if (error == nullptr) {
    // The failure to make the RuntimeError stays pending in place of the original.
    python_code::drop_if(cause);
    return;
  }
  raise_with_cause(error, cause);
}

void set_cast_error(PyObject* object, const char* class_name, Mismatch text) {
  const char* verb = text == Mismatch::Cast ? "cast as" : "converted to";
  PyObject* type_name = PyType_GetQualName(Py_TYPE(object));
  if (type_name == nullptr) {
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "'<failed to extract type name>' object cannot be %s '%s'", verb, class_name);
    return;
  }
  PyErr_Format(PyExc_TypeError, "'%U' object cannot be %s '%s'", type_name, verb, class_name);
  python_code::drop(type_name);
}

void wrap_argument_error(const char* parameter) {
  PyObject* type = PyErr_Occurred();
  if (type == nullptr || type != PyExc_TypeError) return;
  PyObject* original = fetch_exception();
  if (original == nullptr) return;
  PyObject* error = nullptr;
  // For parameter `var` this gives, say, "argument 'var': 'int' object cannot be cast as
  // 'PyVariable'".
  if (PyObject* text = PyUnicode_FromFormat("argument '%s': %S", parameter, original)) {
    error = python_code::call_one_arg(PyExc_TypeError, text);
    python_code::drop(text);
  }
  if (error == nullptr) {
    python_code::drop(original);
    return;
  }
  // The original's text is already in the message, so only its cause is carried over, as a new
  // reference that `raise_with_cause` consumes.
  raise_with_cause(error, PyException_GetCause(original));
  python_code::drop(original);
}

}  // namespace tessaro_python::frame
