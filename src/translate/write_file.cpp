#include "translate/write_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "error/error.hpp"

namespace tessaro_translate {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

[[noreturn]] void fail_os(int errnum) {
  throw TessaroError(ErrorKind::Translation, tessaro_error::os_error_text(errnum));
}

// Writes `text` whole, `kFileChunk` bytes at most at a time.
void write_all(int fd, std::string_view text, const Interrupted& interrupted) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = retry_interrupted(
        [&] { return ::write(fd, text.data() + done, std::min(text.size() - done, kFileChunk)); }, interrupted);
    if (wrote < 0) fail_os(errno);
    if (wrote == 0) throw TessaroError(ErrorKind::Translation, "failed to write whole buffer");
    done += static_cast<std::size_t>(wrote);
    // A write that a signal cuts short returns what it wrote, not EINTR: a slow reader at the other
    // end of a FIFO would otherwise keep the signal handlers waiting until the text is all taken.
    if (done < text.size()) on_interrupt(interrupted);
  }
}

// A failed close can mean lost data (a full disk over the network): it is reported as well.
void close_reported(FileDescriptor& fd) {
  if (fd.close() != 0 && errno != EINTR) fail_os(errno);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name of the file that `path` names once a symbolic link in its last component is resolved,
// when that is the file of `status`; empty when it cannot be told.
std::string resolved_target(const std::string& path, const struct stat& status) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return {};
  if (!S_ISLNK(entry.st_mode)) return same_file(entry, status) ? path : std::string();
  const std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (!real || ::stat(real.get(), &entry) != 0 || !same_file(entry, status)) return {};
  return real.get();
}

// A file made beside the one it is to replace, removed when the operation ends unless it took the
// other's name.
class NewFile {
 public:
  NewFile(int fd, std::string name) noexcept : fd_(fd), name_(std::move(name)) {}
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (!kept_) ::unlink(name_.c_str());
  }
  FileDescriptor& descriptor() noexcept { return fd_; }
  const std::string& name() const noexcept { return name_; }
  void keep() noexcept { kept_ = true; }

 private:
  FileDescriptor fd_;
  std::string name_;
  bool kept_ = false;
};

// Writes `text` to a new file in the directory of the regular file `path` (whose status is `old`),
// flushed to the disk and with the old file's owner and permission bits, then renames it over the
// old file: a write that fails (a full disk, a file-size limit, a signal handler that raises) leaves
// the old file as it was. False, with nothing changed, when the directory takes no new file or the
// old file cannot be renamed over (a directory with the sticky bit and another's file): the caller
// then writes the old file in place.
bool replace_file(const std::string& path, const struct stat& old, std::string_view text,
                  const Interrupted& interrupted) {
  const std::string target = resolved_target(path, old);
  if (target.empty()) return false;
  const std::size_t slash = target.rfind('/');  // npos + 1 is 0: a name in the working directory
  const std::string pattern = target.substr(0, slash + 1) + '.' + target.substr(slash + 1) + ".XXXXXX";
  std::string name;
  const int raw = retry_interrupted(
      [&] {
        name = pattern;  // a failed attempt may leave the template changed
        return ::mkostemp(name.data(), O_CLOEXEC);
      },
      interrupted);
  if (raw < 0) {
    // Without room for one more file, writing the old one in place could lose its text as well.
    if (errno == ENOSPC || errno == EDQUOT) fail_os(errno);
    return false;
  }
  NewFile made(raw, std::move(name));
  const int fd = made.descriptor().get();
  // The owner first: giving a file away clears its set-user-ID bit.
  if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Neither the owner nor the group may be given: the new file keeps the process's.
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) {
    // A file system without permission bits: the new file keeps the private ones it was made with.
  }
  write_all(fd, text, interrupted);
  // Errors the system reports only when the data reaches the disk come before the rename.
  if (retry_interrupted([&] { return ::fdatasync(fd); }, interrupted) != 0) fail_os(errno);
  close_reported(made.descriptor());
  if (::rename(made.name().c_str(), target.c_str()) != 0) {
    if (errno == EPERM || errno == EACCES) return false;
    fail_os(errno);
  }
  made.keep();
  return true;
}

}  // namespace

void write_text_file(std::string_view text, const std::string& path, const Interrupted& interrupted) {
  // The system would read the path only up to the byte 0 and write another file.
  if (path.find('\0') != std::string::npos) {
    throw TessaroError(ErrorKind::Translation, "file name contained an unexpected NUL byte");
  }
  // An existing entry is opened as it is, which checks that the process may write it and tells
  // what it is; a missing one is created.
  int raw = retry_interrupted([&] { return ::open(path.c_str(), O_WRONLY | O_CLOEXEC); }, interrupted);
  const bool existed = raw >= 0 || errno != ENOENT;
  if (!existed) {
    raw = retry_interrupted([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); },
                            interrupted);
  }
  if (raw < 0) fail_os(errno);
  FileDescriptor fd(raw);
  // A regular file of several links is written in place, so that every name keeps showing it.
  struct stat status {};
  if (existed && ::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode)) {
    if (status.st_nlink == 1 && replace_file(path, status, text, interrupted)) return;
    if (retry_interrupted([&] { return ::ftruncate(fd.get(), 0); }, interrupted) != 0) fail_os(errno);
  }
  write_all(fd.get(), text, interrupted);
  close_reported(fd);
}

std::optional<std::string> text_or_file(std::string text, const std::optional<std::string>& path) {
  if (!path) return text;
  write_text_file(text, *path);
  return std::nullopt;
}

}  // namespace tessaro_translate
