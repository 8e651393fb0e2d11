// A Python exception on its way to the interpreter: a class and a message, made into an
// exception object only when it is raised, or an exception object made already.
//
// A member's work may throw it as its error result, as it throws a library error:
//
//   throw errors::PythonException(errors::ExceptionClass::PyNoActiveEnvironmentFoundError,
//                                 "no active environment found.");
//   throw errors::PythonException(PyExc_ValueError, "QPU time must not be negative.");
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string>

#include "error/error.hpp"
#include "python/errors/exception_classes.hpp"
#include "unwind/panic.hpp"

namespace tessaro_python::errors {

class PythonException : public tessaro_unwind::ExceptionResult {
 public:
  // A pending exception of one of the module's classes.
  PythonException(ExceptionClass cls, std::string message) noexcept
      : target_(static_cast<std::uint8_t>(cls)), message_(std::move(message)) {}
  // A pending exception of one of the interpreter's own classes (`PyExc_ValueError`, ...).
  PythonException(PyObject* builtin, std::string message) noexcept
      : target_(kBuiltin), message_(std::move(message)), builtin_(builtin) {}
  // A pending IndexError.
  static PythonException index_error(std::string message) noexcept {
    return PythonException(PyExc_IndexError, std::move(message));
  }
  // A pending OSError.
  static PythonException os_error(std::string message) noexcept {
    return PythonException(PyExc_OSError, std::move(message));
  }
  // An exception object made already; takes over one reference to `exception`.
  static PythonException built(PyObject* exception) noexcept {
    PythonException result(kBuilt, std::string());
    result.built_ = tessaro_error::PyErrW(exception);
    return result;
  }

  // A note that the exception, once made, carries (`add_note`); none when empty. For a pending
  // exception only.
  PythonException&& with_note(std::string note) && noexcept {
    note_ = std::move(note);
    return std::move(*this);
  }

  // Sets the exception as the interpreter's current error (the interpreter lock held). A pending
  // one becomes an exception object of its class called with the message, chained implicitly to
  // the exception being handled, with its note. Runs Python code (the exception's making, the drop
  // of an old error, the collector), from which the forced unwind of a thread passes.
  void raise() &&;
  // The exception object, made now if still pending (the interpreter lock held): a new reference.
  // Should making it fail, the exception of that failure.
  PyObject* build() &&;

 private:
  static constexpr std::uint8_t kBuiltin = kExceptionClassCount;
  static constexpr std::uint8_t kBuilt = kExceptionClassCount + 1;

  PythonException(std::uint8_t target, std::string message) noexcept
      : target_(target), message_(std::move(message)) {}

  // Gives the made exception `exception` the note (no error set, the interpreter lock held).
  void add_note(PyObject* exception);

  std::uint8_t target_;
  std::string message_;
  std::string note_;
  PyObject* builtin_ = nullptr;  // the interpreter's, which lives as long as the process
  tessaro_error::PyErrW built_;
};

// Throws the pending Python error as an exception result, for a function that reports its errors
// by throwing (a typed member) after a call of the interpreter failed.
[[noreturn]] void throw_pending();

}  // namespace tessaro_python::errors
