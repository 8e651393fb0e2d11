#include "python/frame/trampoline.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "error/error.hpp"
#include "error/fault.hpp"
#include "python/errors/conversion.hpp"
#include "python/frame/python_errors.hpp"

namespace tessaro_python::frame {
namespace {

constexpr const char* kFaultWithoutMessage = "internal fault without a message";

[[noreturn]] void abort_at_boundary() noexcept {
  std::fputs("uncaught panic at ffi boundary\n", stderr);
  std::fflush(stderr);
  std::abort();
}

PyObject* fault_type = nullptr;  // guarded by the interpreter lock; kept for the process

}  // namespace

PyObject* fault_exception_type() noexcept {
  if (fault_type == nullptr) {
    fault_type = PyErr_NewExceptionWithDoc(
        "tessaro_runtime.FaultException",
        "An internal fault of tessaro: a broken invariant, reported where it happened.\n\n"
        "Derived from BaseException, so that `except Exception` does not catch it.",
        PyExc_BaseException, nullptr);
  }
  return fault_type;
}

void raise_fault_exception(std::string_view message) noexcept {
  PyObject* type = fault_exception_type();
  if (type == nullptr) return;  // the error of its creation is set
  if (message.empty()) message = kFaultWithoutMessage;
  PyObject* text = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  if (text == nullptr) return;
  PyErr_SetObject(type, text);
  Py_DECREF(text);
}

void resume_python_fault() {
  if (fault_type == nullptr || !PyErr_ExceptionMatches(fault_type)) return;
  PyObject* exception = fetch_exception();
  PySys_WriteStderr("--- tessaro is resuming an internal fault that surfaced in Python code ---\n");
  PySys_WriteStderr("Python stack trace below:\n");
  PyObject* traceback = PyException_GetTraceback(exception);
  PyErr_Display(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception, traceback);
  Py_XDECREF(traceback);
  std::string message = object_text(exception, PyObject_Str, kFaultWithoutMessage);
  Py_DECREF(exception);
  // Reported already where it was raised.
  throw tessaro_error::Fault(std::move(message), std::source_location::current());
}

void raise_escaped_exception() noexcept {
  try {
    try {
      throw;
    } catch (tessaro_error::TessaroError& error) {
      try {
        errors::to_python_exception(std::move(error)).raise();
      } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
      }
    } catch (errors::PythonException& exception) {
      std::move(exception).raise();
    } catch (tessaro_unwind::InternalPanic& panic) {
      errors::PythonException(errors::ExceptionClass::PyInternalPanicError, std::move(panic.message())).raise();
    } catch (const tessaro_error::Fault& fault) {
      raise_fault_exception(fault.message());
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    } catch (const std::exception& error) {
      // Not one of ours: a broken invariant that nobody reported yet.
      tessaro_error::report_fault(error.what(), std::source_location::current());
      raise_fault_exception(error.what());
    } catch (...) {
      tessaro_error::report_fault("unknown exception", std::source_location::current());
      raise_fault_exception("unknown exception");
    }
  } catch (...) {
    abort_at_boundary();
  }
}

}  // namespace tessaro_python::frame
