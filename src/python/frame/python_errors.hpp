// Python errors that the class machinery raises.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include "python/frame/into_python.hpp"

namespace tessaro_python::frame {

// The functions here may throw: each runs Python code, by design or where it makes an error's object
// (while an exception is handled the interpreter makes it at once to chain it, and a collection that
// the allocation starts runs finalizers), and the forced unwind of a thread that Python code ends
// (the interpreter's at exit, or another library's `pthread_exit`) passes them, as it passes the
// interpreter's own frames.

// Takes the pending error as a normalised exception object with its traceback attached (a new
// reference); null when no error is set. The normalisation makes the exception object, whose class
// may be Python code.
PyObject* fetch_exception();

// The text that `convert` (python_code::str, python_code::repr: through the door) makes of `object`; `fallback` when that
// fails, whose error is cleared.
std::string object_text(PyObject* object, PyObject* (*convert)(PyObject*), const char* fallback);

// "TypeError: text": the qualified name of the exception's type, ": " and its str() (or
// "<exception str() failed>"); for no exception the SystemError of a call that set none.
void append_exception_description(std::string& out, PyObject* exception);

// Sets SystemError "attempted to fetch exception but none was set" unless an error is pending.
void ensure_error_set();

// Replaces the pending error by RuntimeError `message` whose cause is that error.
void chain_runtime_error(const std::string& message);

// The two texts of a type mismatch: "'{}' object cannot be cast as '{}'" (most arguments) and
// "'{}' object cannot be converted to '{}'" (the few whose conversion reads so).
enum class Mismatch : bool { Cast, Conversion };

// Sets TypeError "'{}' object cannot be cast as '{}'" (or the conversion text) for `object` and the
// class `class_name`.
void set_cast_error(PyObject* object, const char* class_name, Mismatch text = Mismatch::Cast);

// After a failed conversion of the argument of `parameter`: a pending error whose type is exactly
// TypeError becomes TypeError "argument '{}': {}", keeping its cause; any other passes unchanged.
// The text of the original is its str(), which may be Python code.
void wrap_argument_error(const char* parameter);

}  // namespace tessaro_python::frame
