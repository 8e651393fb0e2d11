// The call trampoline: the one place where C++ exceptions stop before a CPython frame.
//
// Every function that CPython calls runs its work through `trampoline`. A wrapper reports a Python
// error the CPython way (the error set, the form's error value returned); what it throws is
// turned into a Python error here:
// - a fault (`tessaro_error::Fault`) becomes the binding's fault exception, derived from
//   BaseException, so that `except Exception` does not swallow it;
// - a library error (`tessaro_error::TessaroError`) goes through `raise_library_error`;
// - `std::bad_alloc` becomes MemoryError;
// - any other exception is a fault.
// Member bodies of the data classes will run inside the panic guard, which turns a fault of the
// body into `PyInternalPanicError` before it reaches this point.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>

namespace tessaro_error {
class TessaroError;
}

namespace tessaro_python::frame {

// Sets the Python error for the C++ exception being handled. Ends the process with "uncaught
// panic at ffi boundary" should that conversion itself fail.
void raise_escaped_exception() noexcept;

// Sets the Python exception of a library error: the single point where library errors become
// exceptions.
void raise_library_error(const tessaro_error::TessaroError& error) noexcept;

// The binding's fault exception class (created on first use), or null with the error set.
PyObject* fault_exception_type() noexcept;
// Sets the fault exception with `message` (a fixed text when it is empty).
void raise_fault_exception(std::string_view message) noexcept;

template <class Result, class Wrapper>
inline Result trampoline(Result error_value, Wrapper&& wrapper) noexcept {
  try {
    return wrapper();
  } catch (...) {
    raise_escaped_exception();
    return error_value;
  }
}

}  // namespace tessaro_python::frame
