#include "python/frame/trampoline.hpp"

#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "error/fault.hpp"
#include "python/errors/conversion.hpp"
#include "python/frame/at_exit.hpp"
#include "python/frame/into_python.hpp"
#include "python/frame/python_errors.hpp"

namespace tessaro_python::frame {
namespace {

constexpr const char* kFaultWithoutMessage = "internal fault without a message";

[[noreturn]] void abort_at_boundary() noexcept {
  tessaro_error::write_to_standard_error("uncaught panic at ffi boundary\n");
  std::abort();
}

PyObject* fault_type = nullptr;  // guarded by the interpreter lock; kept for the process

// Whether this thread holds the interpreter lock. Once a sub-interpreter was made, PyGILState_Check
// says so on every thread: the thread state that holds the lock must be this thread's as well.
bool holds_interpreter_lock() noexcept {
  if (!PyGILState_Check()) return false;
  const PyThreadState* current = _PyThreadState_UncheckedGet();
  return current != nullptr && current->thread_id == PyThread_get_thread_ident();
}

// Writes the texts `parts` as one text to `sys.stderr` and flushes it; nothing when it is None or
// missing. Called with the interpreter lock held, which the file's methods may let go of: the forced
// unwind of a thread that the interpreter ends at exit then passes. The pending error stays as it
// was, and an error of the write is dropped; a KeyboardInterrupt among them (a Ctrl-C that ended a
// write blocked on a full pipe) is raised again at the interpreter's next check.
void write_sys_stderr(std::initializer_list<std::string_view> parts) {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyObject* file = PySys_GetObject("stderr");  // borrowed
  if (file != nullptr && file != Py_None) {
    Py_INCREF(file);
    PyObject* text = nullptr;
    try {
      std::string joined;
      for (const std::string_view part : parts) joined += part;
      text = PyUnicode_DecodeUTF8(joined.data(), static_cast<Py_ssize_t>(joined.size()), "backslashreplace");
    } catch (const std::bad_alloc&) {
    }
    PyObject* result =
        text == nullptr ? nullptr : python_code::call_method(file, "write", "O", text);
    if (result != nullptr) {
      python_code::drop(result);
      result = python_code::call_method(file, "flush", nullptr);
    }
    if (result == nullptr) {
      const bool interrupted = PyErr_ExceptionMatches(PyExc_KeyboardInterrupt);
      PyErr_Clear();
      if (interrupted) PyErr_SetInterrupt();
    }
    python_code::drop_if(result);
    python_code::drop_if(text);
    python_code::drop(file);
  }
  PyErr_Restore(type, value, traceback);
}

// The Python layer's fault report writer: takes the reports of threads that hold the interpreter
// lock, for `sys.stderr` (a program may have pointed it elsewhere, or have none).
bool write_fault_report(std::string_view head, std::string_view message) {
  if (!holds_interpreter_lock()) return false;
  write_sys_stderr({head, message, "\n"});
  return true;
}

}  // namespace

void install_fault_report() noexcept { tessaro_error::install_fault_report_writer(&write_fault_report); }

PyObject* fault_exception_type() {
  if (fault_type == nullptr) {
    fault_type = PyErr_NewExceptionWithDoc(
        "tessaro_runtime.FaultException",
        "An internal fault of tessaro: a broken invariant, reported where it happened.\n\n"
        "Derived from BaseException, so that `except Exception` does not catch it.",
        PyExc_BaseException, nullptr);
  }
  return fault_type;
}

void raise_fault_exception(std::string_view message) {
  PyObject* type = fault_exception_type();
  if (type == nullptr) return;  // the error of its creation is set
  if (message.empty()) message = kFaultWithoutMessage;
  PyObject* text = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  if (text == nullptr) return;
  PyErr_SetObject(type, text);
  python_code::drop(text);
}

void resume_python_fault() {
  if (fault_type == nullptr || !PyErr_ExceptionMatches(fault_type)) return;
  PyObject* exception = fetch_exception();
  write_sys_stderr({"--- tessaro is resuming an internal fault that surfaced in Python code ---\n",
                    "Python stack trace below:\n"});
  // Without `sys.stderr` the interpreter would write the traceback to descriptor 2 instead.
  if (PySys_GetObject("stderr") != nullptr) {
    PyObject* traceback = PyException_GetTraceback(exception);
    PyErr_Display(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception, traceback);
    python_code::drop_if(traceback);
  }
  std::string message = object_text(exception, python_code::str, kFaultWithoutMessage);
  python_code::drop(exception);
  // Reported already where it was raised.
  throw tessaro_error::Fault(std::move(message), std::source_location::current());
}

TESSARO_CATCHES_FORCED_UNWIND void raise_escaped_exception() {
  // Making the Python error runs Python code while the exception is handled (at_exit.hpp): the
  // forced unwind that starts there meets the handler below with the exception current.
  const Handling handling;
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
    } catch (const std::length_error& error) {
      // A container of the module's asked for more than it can hold: a broken invariant that nobody
      // reported yet.
      tessaro_error::report_fault(error.what(), std::source_location::current());
      raise_fault_exception(error.what());
    }
  } catch (const abi::__forced_unwind&) {
    throw;
  } TESSARO_CATCH_OWN(abort_at_boundary();)
}

}  // namespace tessaro_python::frame
