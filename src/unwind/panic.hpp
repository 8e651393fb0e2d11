// The panic guard: the own work of a Python-visible member runs inside `catch_internal_panic`,
// so that an internal fault does not reach the interpreter as a fault but as an ordinary
// exception result, `InternalPanic`, which the Python layer raises as `PyInternalPanicError`.
#pragma once

#include <source_location>
#include <string>
#include <utility>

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

// Called in a handler: rethrows what is being handled, a fault turned into `InternalPanic`.
// A library error, an `ExceptionResult`, std::bad_alloc and a forced unwinding pass unchanged; so
// does any exception that is none of the system's (another library's: the Python layer ends the
// process on it). `std::length_error` (a container that asked for more than it can hold) is a fault
// that nobody reported yet, so its report is written here, naming `where` as the place it was caught.
[[noreturn]] void rethrow_as_internal_panic(const std::source_location& where);

// Runs `work` and returns its result; a fault that escapes it leaves as `InternalPanic`. A fault
// in nested guards is caught by the innermost one, so its message carries the prefix once.
template <class Work>
decltype(auto) catch_internal_panic(Work&& work, std::source_location where = std::source_location::current()) {
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    rethrow_as_internal_panic(where);
  }
}

}  // namespace tessaro_unwind
