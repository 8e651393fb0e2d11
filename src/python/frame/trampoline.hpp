// The call trampoline: the one place where C++ exceptions stop before a CPython frame.
//
// Every function that CPython calls runs its work through `trampoline`. A wrapper reports a Python
// error the CPython way (the error set, the form's error value returned); what it throws is
// turned into a Python error here:
// - a library error (`tessaro_error::TessaroError`) raises its exception class;
// - an exception result of the Python layer (`errors::PythonException`) is raised as it is;
// - a fault caught by the panic guard (`tessaro_unwind::InternalPanic`) raises
//   `PyInternalPanicError`;
// - a fault (`tessaro_error::Fault`) outside the guard becomes the binding's fault exception,
//   derived from BaseException, so that `except Exception` does not swallow it;
// - `std::bad_alloc` becomes MemoryError;
// - `std::length_error` (a container of the module's asked for more than it can hold) is a fault;
// - any other exception is none of the module's: another library's, which left Python code that
//   the module ran. No handler takes it (unwind/own_exceptions.hpp): the runtime ends the process
//   at its throw, as it does without the module.
// The members of guarded classes run their wrapper inside the panic guard (`guarded_trampoline`).
//
// One unwinding passes: the forced unwind (`abi::__forced_unwind`) with which the interpreter ends a
// daemon thread that asks for the interpreter lock again at exit, inside Python code that the
// wrapper called or inside a fault report written to `sys.stderr`. No frame between the interpreter
// and such code is `noexcept`, so that the unwind reaches the thread's start; no handler here takes
// it.
//
// A trampoline is the module's entry for a call from the interpreter: it counts the call in this
// thread's mark for its length (`InModule`, at_exit.hpp), by which the terminate handler tells a
// thread inside the module.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <cxxabi.h>

#include <string_view>

#include "python/frame/at_exit.hpp"
#include "unwind/forced_unwind.hpp"
#include "unwind/own_exceptions.hpp"
#include "unwind/panic.hpp"

namespace tessaro_python::frame {

// Sends the fault reports of threads that hold the interpreter lock to `sys.stderr` (nowhere when it
// is None), keeping any pending error; the reports of other threads go to descriptor 2 while it is
// the file it is now (see `tessaro_error::install_fault_report_writer`). Called as the module is
// imported.
void install_fault_report() noexcept;

// Sets the Python error for the C++ exception being handled, one of the module's own. Ends the
// process with "uncaught panic at ffi boundary" should that conversion itself fail. The forced
// unwind that starts in the fault report written here or in the making of the error's objects
// meets a handler while the exception is handled (this function's, or one deeper): the thread is
// parked (`Handling`, at_exit.hpp).
void raise_escaped_exception();

// The binding's fault exception class (created on first use), or null with the error set.
PyObject* fault_exception_type();
// Sets the fault exception with `message` (a fixed text when it is empty).
void raise_fault_exception(std::string_view message);

// When the pending Python error is the binding's fault exception (a fault that surfaced in Python
// code called from here), writes a notice and its Python traceback to `sys.stderr` and throws
// the fault again, with the exception's text and without a second fault report. Otherwise does
// nothing.
void resume_python_fault();

template <class Result, class Wrapper>
inline Result trampoline(Result error_value, Wrapper&& wrapper) {
  const InModule in_module;
  try {
    return wrapper();
  } TESSARO_CATCH_OWN(raise_escaped_exception(); return error_value;)
}

// The trampoline of a guarded member: the wrapper runs inside the panic guard, so that a fault
// raises `PyInternalPanicError`; so does a fault exception that the wrapper's Python callbacks
// raised.
template <class Result, class Wrapper>
inline Result guarded_trampoline(Result error_value, Wrapper&& wrapper) {
  const InModule in_module;
  try {
    return tessaro_unwind::catch_internal_panic([&]() -> Result {
      Result result = wrapper();
      if (result == error_value) [[unlikely]] resume_python_fault();
      return result;
    });
  } TESSARO_CATCH_OWN(raise_escaped_exception(); return error_value;)
}

}  // namespace tessaro_python::frame
