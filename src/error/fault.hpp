// Internal faults: broken invariants, never expected failures.
//
// A fault writes its report to standard error once, where it is raised, and then unwinds to the
// nearest guard. `Fault` deliberately does not derive from std::exception, so that no
// `catch (const std::exception&)` on the way swallows it.
#pragma once

#include <source_location>
#include <string>

namespace tessaro_error {

class Fault {
 public:
  Fault(std::string message, std::source_location where) : message_(std::move(message)), where_(where) {}

  const std::string& message() const noexcept { return message_; }
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

// Writes the fault report (thread, source location, message) to standard error.
void report_fault(const std::string& message, const std::source_location& where) noexcept;

// Reports and throws a fault.
[[noreturn]] void raise_fault(std::string message,
                              std::source_location where = std::source_location::current());

}  // namespace tessaro_error

// Raises a fault with `message` unless `condition` holds.
#define TESSARO_CHECK(condition, message)                                   \
  do {                                                                      \
    if (!(condition)) [[unlikely]] ::tessaro_error::raise_fault((message)); \
  } while (false)
