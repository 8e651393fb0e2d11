// The panic guard: the own work of a Python-visible member runs inside `catch_internal_panic`,
// so that an internal fault does not reach the interpreter as a fault but as an ordinary
// exception result, `InternalPanic`, which the Python layer raises as `PyInternalPanicError`.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <utility>

#include "error/fault.hpp"

namespace tessaro_unwind {

// The base of the exceptions that a work throws as its error result besides a library error (the
// Python layer's exceptions on their way to the interpreter). The guard passes them on unchanged.
class ExceptionResult {
 protected:
  ExceptionResult() = default;
  ~ExceptionResult() = default;
};

// A fault caught by a guard: its message is "internal panic: " followed by the fault's.
class InternalPanic : public ExceptionResult {
 public:
  explicit InternalPanic(std::string message) noexcept : message_(std::move(message)) {}
  InternalPanic(const InternalPanic&) = default;
  InternalPanic(InternalPanic&&) noexcept = default;
  InternalPanic& operator=(const InternalPanic&) = default;
  InternalPanic& operator=(InternalPanic&&) noexcept = default;
  ~InternalPanic() = default;

  const std::string& message() const noexcept { return message_; }
  std::string& message() noexcept { return message_; }

 private:
  std::string message_;
};

// The panic of a fault that a guard caught (reported where it was raised).
[[noreturn]] void throw_internal_panic(const tessaro_error::Fault& fault);
// The panic of a `std::length_error` that a guard caught: a container asked for more than it can
// hold, a fault that nobody reported yet, so its report is written here, naming `where` as the
// place it was caught.
[[noreturn]] void throw_internal_panic(const std::length_error& error, const std::source_location& where);

// Runs `work` and returns its result; a fault that escapes it leaves as `InternalPanic`. A fault
// in nested guards is caught by the innermost one, so its message carries the prefix once. A
// library error, an `ExceptionResult`, std::bad_alloc and the forced unwind pass unchanged, and so
// does any exception that is none of the system's (own_exceptions.hpp), which no handler here
// takes.
template <class Work>
decltype(auto) catch_internal_panic(Work&& work, std::source_location where = std::source_location::current()) {
  try {
    return std::forward<Work>(work)();
  } catch (const tessaro_error::Fault& fault) {
    throw_internal_panic(fault);
  } catch (const std::length_error& error) {
    throw_internal_panic(error, where);
  }
}

}  // namespace tessaro_unwind
