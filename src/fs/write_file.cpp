#include "fs/write_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <utility>

namespace tessaro_fs {
namespace {

// The failure of a write whose target another writer kept replacing or removing.
constexpr const char* kTargetKeptChanging =
    "the target kept changing while it was replaced: another writer replaced or removed it";

// Writes `text` whole, `kFileChunk` bytes at most at a time. `start_writeback`, for a new file
// that is flushed to the disk at the end: the system is asked to start writing each chunk out as
// soon as it has it, so that the flush waits for little more than the last one (a request whose
// failure changes nothing).
void write_all(int fd, std::string_view text, const Interrupted& interrupted, bool start_writeback = false) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = retry_interrupted(
        [&] { return ::write(fd, text.data() + done, std::min(text.size() - done, kFileChunk)); }, interrupted);
    if (wrote < 0) fail_os(errno);
    if (wrote == 0) throw FileError("failed to write whole buffer");
    if (start_writeback) {
      ::sync_file_range(fd, static_cast<off_t>(done), static_cast<off_t>(wrote), SYNC_FILE_RANGE_WRITE);
    }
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

// After a step of a replace failed with `errnum`: false, so that the file is written in place, when
// `errnum` is one of `refusals`, which say that the folder or the file refuses to be replaced;
// otherwise the failure is raised, and the old file is left as it was.
bool refused(int errnum, std::initializer_list<int> refusals) {
  if (std::find(refusals.begin(), refusals.end(), errnum) == refusals.end()) fail_os(errnum);
  return false;
}

// What says that an extended attribute cannot be read from the old file or given to the new one.
constexpr std::initializer_list<int> kAttributeRefusals = {EPERM, EACCES, EROFS, ENOTSUP, EINVAL, E2BIG, ERANGE};

// `path` split at its last slash: the folder ("." when there is none) and the last component.
std::pair<std::string, std::string> split_last(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  return {std::string(path.substr(0, slash == 0 ? 1 : slash)), std::string(path.substr(slash + 1))};
}

// What `replace_entry` finds where `path` leads.
struct Entry {
  enum Kind {
    Found,    // the entry `name` in the folder is the file opened
    InPlace,  // the file is to be written in place
    Changed,  // the name no longer leads to the file opened: another writer replaced or removed it
  } kind;
  std::string name;
};

// The name in `folder` of the directory entry that is the regular file of `status`, which `path`
// names: a symbolic link in the last place is followed to the entry its text names, and the folders
// on the way are opened through the system (O_PATH), so that /proc/self/cwd, /proc/thread-self or
// another process's /proc/<pid>/root lead to the folder the system reaches. In place when the last
// link lies in /proc (`/dev/stdout` leads to /proc/self/fd/1, which names no file of a folder but one
// that a descriptor has open: a file renamed over its name would leave that descriptor writing to
// the old one); changed when the entry reached is no longer the file opened.
Entry replace_entry(const std::string& path, const struct stat& status, FileDescriptor& folder,
                    const Interrupted& interrupted) {
  constexpr int kMostLinks = 40;  // as many as the system follows
  std::string where, name;
  std::tie(where, name) = split_last(path);
  int from = AT_FDCWD;
  for (int links = 0;; ++links) {
    const int opened = retry_interrupted(
        [&] { return ::openat(from, where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }, interrupted);
    if (opened < 0) fail_os(errno);
    folder.reset(opened);
    struct stat entry {};
    if (name.empty()) return {Entry::InPlace, {}};
    if (::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) fail_os(errno);
      return {Entry::Changed, {}};  // the name was removed since the file was opened
    }
    if (!S_ISLNK(entry.st_mode)) {
      if (!same_file(entry, status)) return {Entry::Changed, {}};
      return {Entry::Found, std::move(name)};
    }
    struct statfs system {};
    if (::fstatfs(folder.get(), &system) != 0) fail_os(errno);
    if (system.f_type == PROC_SUPER_MAGIC) return {Entry::InPlace, {}};
    if (links == kMostLinks) fail_os(ELOOP);
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder.get(), name.c_str(), text.data(), text.size());
    if (length < 0) {
      if (errno != EINVAL && errno != ENOENT) fail_os(errno);
      return {Entry::Changed, {}};  // the link was replaced or removed since it was seen
    }
    // A link text the system could not have followed: it changed since the file was opened.
    if (length == 0 || static_cast<std::size_t>(length) == text.size()) return {Entry::Changed, {}};
    text.resize(static_cast<std::size_t>(length));
    std::tie(where, name) = split_last(text);
    from = folder.get();  // a relative link text starts from the link's own folder
  }
}

// The name of a new file beside the entry `name`, in a folder whose names take at most `longest`
// bytes: "." and `name` and "." and six random letters or digits; the part taken from `name` is cut
// at the start of a character where the whole would be longer.
std::string new_file_name(std::string_view name, std::size_t longest) {
  constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::size_t kRandom = 6, kAround = 2 + kRandom;
  std::size_t kept = std::min(name.size(), longest > kAround ? longest - kAround : 0);
  while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
    static std::atomic<std::uint64_t> drawn{0};
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(::getpid()) << 32) ^ (++drawn * 0x9E3779B97F4A7C15u);
  }
  std::string made = '.' + std::string(name.substr(0, kept)) + '.';
  for (std::size_t i = 0; i < kRandom; ++i, bits /= kLetters.size()) made += kLetters[bits % kLetters.size()];
  return made;
}

// The attributes (STATX_ATTR_*) that the system tells of the file open as `fd`, which may be open
// O_PATH only; none where it cannot say.
std::uint64_t file_attributes(int fd) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH, 0, &status) != 0) return 0;
  return status.stx_attributes & status.stx_attributes_mask;
}

// Whether the open file `fd` is a mount point of its own (as a container's runtime hands a single
// file over): a new file cannot be renamed over it.
bool mount_root(int fd) { return (file_attributes(fd) & STATX_ATTR_MOUNT_ROOT) != 0; }

// Whether the folder open as `folder` is append-only, where a new file can be made but neither
// renamed over another nor removed, or immutable.
bool keeps_its_entries(int folder) {
  return (file_attributes(folder) & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
}

// The inode flags that a user sets and a replaced file keeps: nodump, noatime, sync, secure
// deletion, undeletable, compression and no copy-on-write (chattr's d, A, S, s, u, c, C). The ones
// a file system sets by itself (extents, inline data, encryption, verity, casefold) are its own.
constexpr int kKeptFlags =
    FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_NOCOW_FL;

// The inode flags of the open file `fd`; nothing where the system keeps none or cannot say.
std::optional<int> inode_flags(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return std::nullopt;
  return flags;
}

// Gives the new file `to`, still empty (compression and no copy-on-write apply to what is written
// after them), the kept flags of `from`, the old file's, and no others (a folder hands some of its
// own to a new file); false when the system refuses that, or takes a flag without keeping it.
bool copy_flags(int from, int to) {
  const std::optional<int> wanted = inode_flags(from);
  if (!wanted) return true;  // the system cannot say: none to copy
  const std::optional<int> made = inode_flags(to);
  if (!made) return (*wanted & kKeptFlags) == 0;
  int flags = (*made & ~kKeptFlags) | (*wanted & kKeptFlags);
  if (flags == *made) return true;
  if (::ioctl(to, FS_IOC_SETFLAGS, &flags) != 0) {
    return refused(errno, {EPERM, EACCES, EROFS, EOPNOTSUPP, ENOTTY, EINVAL});
  }
  const std::optional<int> given = inode_flags(to);
  return given && (*given & kKeptFlags) == (*wanted & kKeptFlags);
}

// The names of the extended attributes of the open file `fd`, each followed by a byte 0; nothing
// when the file system keeps none; empty optional when the system refuses to list them.
std::optional<std::string> attribute_names(int fd) {
  for (int attempt = 0;; ++attempt) {  // the list may grow between the two calls
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0 && errno == ENOTSUP) return std::string();
    if (size < 0) {
      refused(errno, {EPERM, EACCES});
      return std::nullopt;
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE || attempt == 2) fail_os(errno);
  }
}

// Runs `act` on each name of a list of `attribute_names` while it returns true; whether all did.
template <class Act>
bool each_name(const std::string& names, const Act& act) {
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    if (!act(std::string_view(names.c_str() + at))) return false;
  }
  return true;
}

// Reads the value of the extended attribute `name` of the open file `fd` into `value`, which is
// left empty when the attribute is gone; false when the system refuses to show it.
bool attribute_value(int fd, const char* name, std::optional<std::string>& value) {
  value.reset();
  for (int attempt = 0;; ++attempt) {  // the value may grow between the two calls
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return errno == ENODATA || refused(errno, {EPERM, EACCES});
    value.emplace(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(fd, name, value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<std::size_t>(got));
      return true;
    }
    value.reset();
    if (errno == ENODATA) return true;
    if (errno != ERANGE || attempt == 2) fail_os(errno);
  }
}

// Gives the new file `to` the extended attributes of the old file `from` (access control lists and
// security labels are kept as such) and no other; false when the system refuses that.
bool copy_attributes(int from, int to) {
  const std::optional<std::string> wanted = attribute_names(from);
  const std::optional<std::string> present = attribute_names(to);
  if (!wanted || !present) return false;
  const auto listed = [](const std::string& names, std::string_view name) {
    return !each_name(names, [&](std::string_view other) { return other != name; });
  };
  // One the new file was made with (from a directory's default access list) that the old lacks goes.
  const bool removed = each_name(*present, [&](std::string_view name) {
    if (listed(*wanted, name) || ::fremovexattr(to, name.data()) == 0 || errno == ENODATA) return true;
    return refused(errno, kAttributeRefusals);
  });
  std::optional<std::string> value;
  return removed && each_name(*wanted, [&](std::string_view name) {
           if (!attribute_value(from, name.data(), value)) return false;
           return !value  // removed since it was listed
                  || ::fsetxattr(to, name.data(), value->data(), value->size(), 0) == 0 ||
                  refused(errno, kAttributeRefusals);
         });
}

// A file made in `folder`, to replace another, removed when the operation ends unless it took the
// other's name.
class NewFile {
 public:
  NewFile(int fd, int folder, std::string name) noexcept : fd_(fd), folder_(folder), name_(std::move(name)) {}
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (!kept_) ::unlinkat(folder_, name_.c_str(), 0);
  }
  FileDescriptor& descriptor() noexcept { return fd_; }
  const std::string& name() const noexcept { return name_; }
  void keep() noexcept { kept_ = true; }

 private:
  FileDescriptor fd_;
  int folder_;
  std::string name_;
  bool kept_ = false;
};

// Writes `text` to a new file in `folder` (open O_PATH), flushed to the disk and with the old file's
// owner and group, permission bits, extended attributes and kept inode flags, then renames it over
// `target`, the entry of the old file (open as `old_fd`, whose status is `old`): a write that fails
// (a full disk, a file-size limit, a signal handler that raises) leaves the old file as it was.
// False, with nothing changed, when the old file is to be written in place: in an append-only or
// immutable folder or one that refuses a new file, or one whose owner, group, extended attributes or
// inode flags the new file cannot be given, or that cannot be renamed over (a folder with the sticky
// bit and another's file). Any other failure (no descriptor or memory left, a full disk) is raised
// with the old file untouched.
bool replace_file(int folder, const std::string& target, int old_fd, const struct stat& old, std::string_view text,
                  const Interrupted& interrupted) {
  // A new file in an append-only folder could neither take the old one's name nor be removed.
  if (keeps_its_entries(folder)) return false;
  struct statfs system {};
  if (::fstatfs(folder, &system) != 0) fail_os(errno);
  constexpr int kMostNames = 100;  // names tried while each is taken already
  std::string name;
  int raw = -1;
  for (int attempt = 0; raw < 0; ++attempt) {
    name = new_file_name(target, system.f_namelen > 0 ? static_cast<std::size_t>(system.f_namelen) : NAME_MAX);
    raw = retry_interrupted(
        [&] { return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); },
        interrupted);
    if (raw < 0 && (errno != EEXIST || attempt + 1 == kMostNames)) return refused(errno, {EACCES, EPERM, EROFS});
  }
  NewFile made(raw, folder, std::move(name));
  const int fd = made.descriptor().get();
  // The new file is made private (0600 before the umask, and a folder's default access list is cut
  // down to that), and it widens only at the end, to the old file's permission bits: at no moment
  // does it let anyone do more than the old file lets them. The flags come while the process still
  // owns the file.
  if (!copy_flags(old_fd, fd)) return false;
  // The owner next: giving a file away clears its set-user-ID bit. A process that may write
  // another's file but not give one away writes it in place, which keeps the owner.
  struct stat made_status {};
  if (::fstat(fd, &made_status) != 0) fail_os(errno);
  if ((made_status.st_uid != old.st_uid || made_status.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    return refused(errno, {EPERM, EINVAL});
  }
  // An access list given to a file sets its permission bits as well, to those of the old file; the
  // bits set after it are the same ones, so that its mask entry stays as it is.
  if (!copy_attributes(old_fd, fd)) return false;
  if (::fchmod(fd, old.st_mode & 07777) != 0) {
    // A file system without permission bits: the new file keeps the private ones it was made with.
  }
  write_all(fd, text, interrupted, true);
  // Errors the system reports only when the data reaches the disk come before the rename.
  if (retry_interrupted([&] { return ::fdatasync(fd); }, interrupted) != 0) fail_os(errno);
  close_reported(made.descriptor());
  if (::renameat(folder, made.name().c_str(), folder, target.c_str()) != 0) {
    // A mount point the check above missed (EBUSY, or EXDEV) is written in place as well.
    return refused(errno, {EPERM, EACCES, EBUSY, EXDEV});
  }
  made.keep();
  return true;
}

// Replaces the regular file of one link that `path` names, open as `old_fd` with the status `old`,
// as `replace_file` does (Found once it is replaced), or finds it is to be written in place: a file
// of /proc or named by a link there, a mount point of its own, or one `replace_file` refuses.
// Changed, with nothing written, when `path` no longer leads to the file opened.
Entry::Kind replace(const std::string& path, int old_fd, const struct stat& old, std::string_view text,
                    const Interrupted& interrupted) {
  struct statfs system {};
  if (::fstatfs(old_fd, &system) != 0) fail_os(errno);
  // A file of /proc is none that a folder holds: no new file can be made beside it.
  if (system.f_type == PROC_SUPER_MAGIC || mount_root(old_fd)) return Entry::InPlace;
  FileDescriptor folder(-1);
  const Entry entry = replace_entry(path, old, folder, interrupted);
  if (entry.kind != Entry::Found) return entry.kind;
  return replace_file(folder.get(), entry.name, old_fd, old, text, interrupted) ? Entry::Found : Entry::InPlace;
}

}  // namespace

void write_file(std::string_view text, const std::string& path, const Interrupted& interrupted) {
  if (path.find('\0') != std::string::npos) fail_nul_in_name();
  // Another writer may replace or remove the file between its opening and its replacement: then the
  // name is opened again, as often as it is tried at most, and the file opened first is left alone.
  constexpr int kMostOpenings = 16;
  for (int opening = 1;; ++opening) {
    // A missing entry is created, and written in place; an existing one is opened as
    // `open(path, "w")` opens it, O_CREAT among the flags (the system's protections of the files in a
    // folder with the sticky bit apply to such opens only, to FIFOs as well), but not truncated: it is
    // to be replaced.
    int raw = retry_interrupted(
        [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }, interrupted);
    const bool existed = raw < 0 && errno == EEXIST;
    if (existed) {
      raw = retry_interrupted([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666); }, interrupted);
    }
    if (raw < 0) fail_os(errno);
    FileDescriptor fd(raw);
    // A regular file of several links is written in place, so that every name keeps showing it.
    struct stat status {};
    if (existed && ::fstat(fd.get(), &status) != 0) fail_os(errno);
    if (existed && S_ISREG(status.st_mode)) {
      // A file of no link was replaced or removed since it was opened.
      const Entry::Kind done = status.st_nlink == 0   ? Entry::Changed
                               : status.st_nlink == 1 ? replace(path, fd.get(), status, text, interrupted)
                                                      : Entry::InPlace;
      if (done == Entry::Found) return;
      if (done == Entry::Changed) {
        if (opening == kMostOpenings) throw FileError(kTargetKeptChanging);
        continue;
      }
      if (retry_interrupted([&] { return ::ftruncate(fd.get(), 0); }, interrupted) != 0) fail_os(errno);
    }
    write_all(fd.get(), text, interrupted);
    close_reported(fd);
    return;
  }
}

}  // namespace tessaro_fs
