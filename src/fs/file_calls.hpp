// What the file routines share: the failure they raise, the handling of interrupted system calls,
// the size of the chunks a long read or write is made of, and the descriptor of an open file.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <utility>

namespace tessaro_fs {

// A file operation that failed, with its text: the system's "{} (os error {})" or one of the file
// routines' own. It tells nothing of what the file was for: the caller reports it as a failure of
// its own work.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises the failure of a system call with the error number `errnum`.
[[noreturn]] void fail_os(int errnum);

// Raises the failure of an operation on a path that holds the byte 0, where the system would read
// the path only up to that byte and reach another file.
[[noreturn]] void fail_nul_in_name();

// Called before a system call that a signal interrupted is retried, and between the chunks of a
// long read or write (after each short write, and every `kFileChunk` bytes), where a signal may
// have arrived without interrupting a call; what it throws ends the file operation (and closes
// the file). Empty: the work goes on at once.
using Interrupted = std::function<void()>;

// The most a single read or write asks of the system: the most bytes moved between two chances to
// act on a signal.
inline constexpr std::size_t kFileChunk = std::size_t{4} << 20;

// Runs `interrupted` when it is set.
inline void on_interrupt(const Interrupted& interrupted) {
  if (interrupted) interrupted();
}

// The result of `call` (a system call returning -1 and setting errno on failure), retried after
// `interrupted` as long as a signal interrupts it.
template <class Call>
auto retry_interrupted(const Call& call, const Interrupted& interrupted) {
  while (true) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
    on_interrupt(interrupted);
  }
}

// An open file's descriptor, closed when the operation ends, whichever way; `close` closes it
// earlier, for a caller that reports a failed close.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  // The result of the system's close.
  int close() noexcept { return ::close(std::exchange(fd_, -1)); }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void reset(int fd) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

}  // namespace tessaro_fs
