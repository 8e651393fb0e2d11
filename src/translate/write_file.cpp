#include "translate/write_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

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

// `name` followed by the path component `part`; `name` is empty for the working directory.
std::string joined(const std::string& name, std::string_view part) {
  if (name.empty()) return std::string(part);
  return name.back() == '/' ? name + std::string(part) : name + '/' + std::string(part);
}

// Puts the components of `path` in front of those still to go in `rest` (whose back is the next).
void push_components(std::string_view path, std::vector<std::string>& rest) {
  std::size_t end = path.size();
  while (end > 0) {
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    if (end > begin) rest.emplace_back(path.substr(begin, end - begin));
    if (slash == std::string_view::npos) break;
    end = slash;
  }
}

// The name of the file that `path` names, every symbolic link on its way resolved, when that is
// the file of `status`; empty when the file is to be written in place: when a link on the way lies
// in /proc (`/dev/stdout` leads to `/proc/self/fd/1`, which names no file but a file another
// descriptor has open: a file renamed over its name would leave that descriptor writing to the old
// one) and when it cannot be told.
std::string replace_target(const std::string& path, const struct stat& status) {
  constexpr int kMostLinks = 40;  // as many as the system follows
  std::string done = path.front() == '/' ? "/" : "";
  std::vector<std::string> rest;
  push_components(path, rest);
  int links = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.back());
    rest.pop_back();
    if (part == ".") continue;
    std::string next = joined(done, part);
    // `done` names a directory reached through no link, so its ".." is the one the system takes.
    struct stat entry {};
    if (part != ".." && ::lstat(next.c_str(), &entry) != 0) return {};
    if (part == ".." || !S_ISLNK(entry.st_mode)) {
      done = std::move(next);
      continue;
    }
    struct statfs where {};
    if (++links > kMostLinks || ::statfs(done.empty() ? "." : done.c_str(), &where) != 0 ||
        where.f_type == PROC_SUPER_MAGIC) {
      return {};
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size()) return {};
    target.resize(static_cast<std::size_t>(length));
    if (target.front() == '/') done = "/";
    push_components(target, rest);
  }
  struct stat entry {};
  if (done.empty() || ::stat(done.c_str(), &entry) != 0 || !same_file(entry, status)) return {};
  return done;
}

// Whether the open file `fd` is a mount point of its own (as a container's runtime hands a single
// file over): a new file cannot be renamed over it.
bool mount_root(int fd) {
  struct statx status {};
  return ::statx(fd, "", AT_EMPTY_PATH, 0, &status) == 0 && (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
         (status.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// The names of the extended attributes of the open file `fd`, each followed by a byte 0; nothing
// when the file system keeps none; empty optional when they cannot be read.
std::optional<std::string> attribute_names(int fd) {
  for (int attempt = 0; attempt < 3; ++attempt) {  // the list may grow between the two calls
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? std::optional<std::string>(std::string()) : std::nullopt;
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return std::nullopt;
  }
  return std::nullopt;
}

// Runs `act` on each name of a list of `attribute_names` while it returns true; whether all did.
template <class Act>
bool each_name(const std::string& names, const Act& act) {
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    if (!act(std::string_view(names.c_str() + at))) return false;
  }
  return true;
}

// Gives the new file `to` the extended attributes of the old file `from` (access control lists and
// security labels are kept as such) and no other; false when that cannot be done.
bool copy_attributes(int from, int to) {
  const std::optional<std::string> wanted = attribute_names(from);
  const std::optional<std::string> present = attribute_names(to);
  if (!wanted || !present) return false;
  const auto listed = [](const std::string& names, std::string_view name) {
    return !each_name(names, [&](std::string_view other) { return other != name; });
  };
  // One the new file was made with (from a directory's default access list) that the old lacks goes.
  const bool removed = each_name(*present, [&](std::string_view name) {
    return listed(*wanted, name) || ::fremovexattr(to, name.data()) == 0;
  });
  std::string value;
  return removed && each_name(*wanted, [&](std::string_view name) {
           const ssize_t size = ::fgetxattr(from, name.data(), nullptr, 0);
           if (size < 0) return false;
           value.resize(static_cast<std::size_t>(size));
           const ssize_t got = ::fgetxattr(from, name.data(), value.data(), value.size());
           return got >= 0 && ::fsetxattr(to, name.data(), value.data(), static_cast<std::size_t>(got), 0) == 0;
         });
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

// Writes `text` to a new file in the directory of the regular file `path` (open as `old_fd`, whose
// status is `old`), flushed to the disk and with the old file's owner and group, permission bits and
// extended attributes, then renames it over the old file: a write that fails (a full disk, a
// file-size limit, a signal handler that raises) leaves the old file as it was. False, with nothing
// changed, when the old file is to be written in place: reached through a link in /proc, a mount
// point of its own, in a directory that takes no new file, or one whose owner, group or extended
// attributes the new file cannot be given, or that cannot be renamed over (a directory with the
// sticky bit and another's file).
bool replace_file(const std::string& path, int old_fd, const struct stat& old, std::string_view text,
                  const Interrupted& interrupted) {
  if (mount_root(old_fd)) return false;
  const std::string target = replace_target(path, old);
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
  // The owner first: giving a file away clears its set-user-ID bit. A process that may write
  // another's file but not give one away writes it in place, which keeps the owner.
  struct stat made_status {};
  if (::fstat(fd, &made_status) != 0) return false;
  if ((made_status.st_uid != old.st_uid || made_status.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) {
    // A file system without permission bits: the new file keeps the private ones it was made with.
  }
  // After the permission bits, which an access control list, set last, agrees with.
  if (!copy_attributes(old_fd, fd)) return false;
  write_all(fd, text, interrupted);
  // Errors the system reports only when the data reaches the disk come before the rename.
  if (retry_interrupted([&] { return ::fdatasync(fd); }, interrupted) != 0) fail_os(errno);
  close_reported(made.descriptor());
  if (::rename(made.name().c_str(), target.c_str()) != 0) {
    // A mount point the check above missed (EBUSY, or EXDEV) is written in place as well.
    if (errno == EPERM || errno == EACCES || errno == EBUSY || errno == EXDEV) return false;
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
    if (status.st_nlink == 1 && replace_file(path, fd.get(), status, text, interrupted)) return;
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
