// What the translators' file routines share: the handling of interrupted system calls and the
// descriptor of an open file.
#pragma once

#include <unistd.h>

#include <functional>
#include <utility>

namespace tessaro_translate {

// Called before a system call that a signal interrupted is retried; what it throws ends the file
// operation (and closes the file). Empty: the call is retried at once.
using Interrupted = std::function<void()>;

// Runs `interrupted` when it is set.
inline void on_interrupt(const Interrupted& interrupted) {
  if (interrupted) interrupted();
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

 private:
  int fd_;
};

}  // namespace tessaro_translate
