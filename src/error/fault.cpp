#include "error/fault.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

namespace tessaro_error {

void report_fault(const std::string& message, const std::source_location& where) noexcept {
  char name[64] = "unnamed";
  pthread_getname_np(pthread_self(), name, sizeof name);
  // One fprintf call, so that reports of two threads do not interleave.
  std::fprintf(stderr, "thread '%s' (%ld) hit an internal fault at %s:%u:%u:\n%s\n", name,
               static_cast<long>(gettid()), where.file_name(), static_cast<unsigned>(where.line()),
               static_cast<unsigned>(where.column()), message.c_str());
  std::fflush(stderr);
}

void raise_fault(std::string message, std::source_location where) {
#ifndef TESSARO_MUTE_FAULT_REPORT
  report_fault(message, where);
#endif
  throw Fault(std::move(message), where);
}

}  // namespace tessaro_error
