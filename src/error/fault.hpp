// Internal faults: broken invariants, never expected failures.
//
// A fault writes its report to standard error once, where it is raised, and then unwinds to the
// nearest guard. `Fault` deliberately does not derive from std::exception, so that no
// `catch (const std::exception&)` on the way swallows it.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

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

// Writes the fault report (thread, source location, message) to standard error: the line
// "thread '{name}' ({id}) hit an internal fault at {file}:{line}:{column}:", then the message and a
// line end. Until a writer is installed it goes to descriptor 2; see `install_fault_report_writer`.
// It throws nothing but what the writer lets pass.
void report_fault(const std::string& message, const std::source_location& where);

// Offered each fault report first, as its first line (with its line end) and its message: returns
// whether it took the report (the Python layer does where the thread holds the interpreter lock,
// and writes it to `sys.stderr` then, or nowhere). It throws nothing but the forced unwind
// (`abi::__forced_unwind`) of a thread that the interpreter ends while the file's methods let go of
// its lock, and takes no lock that the raising thread would have to have let go first: a fault may
// be raised under any of them.
using FaultReportWriter = bool (*)(std::string_view head, std::string_view message);

// Installs `writer` (the Python layer does as its module is imported), and takes note of the file
// that descriptor 2 has open now: a report that `writer` does not take, or a text of
// `write_to_standard_error`, goes to descriptor 2 only while it is that same file (device and
// inode), and nowhere when it was closed at this call. A program that closed it, or a daemon, has
// its descriptor 2 taken by the next file it opens, which must not take a report.
void install_fault_report_writer(FaultReportWriter writer) noexcept;

// Writes `text` to descriptor 2 under the rule of `install_fault_report_writer`.
void write_to_standard_error(std::string_view text) noexcept;

// Reports and throws a fault.
[[noreturn]] void raise_fault(std::string message,
                              std::source_location where = std::source_location::current());

}  // namespace tessaro_error

// Raises a fault with `message` unless `condition` holds.
#define TESSARO_CHECK(condition, message)                                   \
  do {                                                                      \
    if (!(condition)) [[unlikely]] ::tessaro_error::raise_fault((message)); \
  } while (false)
