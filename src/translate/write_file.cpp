#include "translate/write_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "error/error.hpp"

namespace tessaro_translate {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

[[noreturn]] void fail_os(int errnum) {
  throw TessaroError(ErrorKind::Translation, tessaro_error::os_error_text(errnum));
}

}  // namespace

void write_text_file(std::string_view text, const std::string& path, const Interrupted& interrupted) {
  // The system would read the path only up to the byte 0 and write another file.
  if (path.find('\0') != std::string::npos) {
    throw TessaroError(ErrorKind::Translation, "file name contained an unexpected NUL byte");
  }
  int raw;
  while ((raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) < 0 && errno == EINTR) {
    on_interrupt(interrupted);
  }
  if (raw < 0) fail_os(errno);
  FileDescriptor fd(raw);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd.get(), text.data() + done, text.size() - done);
    if (wrote < 0) {
      if (errno != EINTR) fail_os(errno);
      on_interrupt(interrupted);
      continue;
    }
    if (wrote == 0) throw TessaroError(ErrorKind::Translation, "failed to write whole buffer");
    done += static_cast<std::size_t>(wrote);
  }
  // A failed close can mean lost data (a full disk over the network): it is reported as well.
  if (fd.close() != 0 && errno != EINTR) fail_os(errno);
}

std::optional<std::string> text_or_file(std::string text, const std::optional<std::string>& path) {
  if (!path) return text;
  write_text_file(text, *path);
  return std::nullopt;
}

}  // namespace tessaro_translate
