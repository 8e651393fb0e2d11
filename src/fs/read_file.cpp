#include "fs/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tessaro_fs {

std::string read_file(const std::string& path, const Interrupted& interrupted) {
  if (path.find('\0') != std::string::npos) fail_nul_in_name();
  const int raw = retry_interrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }, interrupted);
  if (raw < 0) fail_os(errno);
  const FileDescriptor fd(raw);

  std::string text;
  // The size is a hint only: the file may grow or shrink while it is read. One byte more lets the
  // read that finds the end go without growing the string.
  struct stat status {};
  if (::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    text.reserve(static_cast<std::size_t>(status.st_size) + 1);
  }
  constexpr std::size_t kGrowth = std::size_t{1} << 16;
  std::size_t size = 0;
  // Bytes read since `interrupted` last ran: a file without end (a device) is read until a signal
  // handler stops it, not until memory runs out.
  std::size_t unchecked = 0;
  while (true) {
    if (size == text.size()) text.resize(std::max(text.capacity(), size + kGrowth));
    const ssize_t got = retry_interrupted(
        [&] { return ::read(fd.get(), text.data() + size, std::min(text.size() - size, kFileChunk)); }, interrupted);
    if (got < 0) fail_os(errno);
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
    unchecked += static_cast<std::size_t>(got);
    if (unchecked >= kFileChunk) {
      unchecked = 0;
      on_interrupt(interrupted);
    }
  }
  text.resize(size);
  return text;
}

}  // namespace tessaro_fs
