#include "error/fault.hpp"

#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace tessaro_error {
namespace {

// The report writer installed, and the file descriptor 2 had open then (written before the writer
// is published, read after it is seen).
std::atomic<FaultReportWriter> g_writer{nullptr};
bool g_standard_error_open = false;
dev_t g_standard_error_device = 0;
ino_t g_standard_error_inode = 0;

// Whether descriptor 2 may take a report: always until a writer is installed; after that while it
// is the file it was at the installation, and never when it was closed then.
bool standard_error_unchanged(bool installed) noexcept {
  if (!installed) return true;
  if (!g_standard_error_open) return false;
  struct stat now {};
  return ::fstat(STDERR_FILENO, &now) == 0 && now.st_dev == g_standard_error_device &&
         now.st_ino == g_standard_error_inode;
}

// Writes `parts` to descriptor 2 in one call where the system takes them whole; what a short write
// leaves follows. A failure (a signal that interrupts a write blocked on a full pipe among them)
// ends the report, so that it never keeps the process waiting.
void write_standard_error(struct iovec* parts, int count) noexcept {
  while (count > 0) {
    ssize_t wrote = ::writev(STDERR_FILENO, parts, count);
    if (wrote <= 0) return;
    for (; count > 0 && static_cast<std::size_t>(wrote) >= parts->iov_len; ++parts, --count) {
      wrote -= static_cast<ssize_t>(parts->iov_len);
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + wrote;
      parts->iov_len -= static_cast<std::size_t>(wrote);
    }
  }
}

struct iovec part(std::string_view text) noexcept {
  return {const_cast<char*>(text.data()), text.size()};
}

}  // namespace

void install_fault_report_writer(FaultReportWriter writer) noexcept {
  struct stat now {};
  g_standard_error_open = ::fstat(STDERR_FILENO, &now) == 0;
  g_standard_error_device = now.st_dev;
  g_standard_error_inode = now.st_ino;
  g_writer.store(writer, std::memory_order_release);
}

void write_to_standard_error(std::string_view text) noexcept {
  if (!standard_error_unchanged(g_writer.load(std::memory_order_acquire) != nullptr)) return;
  struct iovec parts[] = {part(text)};
  write_standard_error(parts, 1);
}

void report_fault(const std::string& message, const std::source_location& where) {
  char name[64] = "unnamed";
  pthread_getname_np(pthread_self(), name, sizeof name);
  char head[512];
  const int length = std::snprintf(head, sizeof head, "thread '%s' (%ld) hit an internal fault at %s:%u:%u:\n", name,
                                   static_cast<long>(gettid()), where.file_name(),
                                   static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column()));
  if (length < 0) return;
  const std::string_view head_text(head, std::min(static_cast<std::size_t>(length), sizeof head - 1));
  const FaultReportWriter writer = g_writer.load(std::memory_order_acquire);
  if (writer != nullptr && writer(head_text, message)) return;
  if (!standard_error_unchanged(writer != nullptr)) return;
  // One call, so that reports of two threads do not interleave.
  struct iovec parts[] = {part(head_text), part(message), part("\n")};
  write_standard_error(parts, 3);
}

void raise_fault(std::string message, std::source_location where) {
#ifndef TESSARO_MUTE_FAULT_REPORT
  report_fault(message, where);
#endif
  throw Fault(std::move(message), where);
}

}  // namespace tessaro_error
