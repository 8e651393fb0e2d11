/*
 * Reads the real-time clock and subtracts two such readings into whole seconds and nanoseconds.
 */
#include "core/solution/timing.hpp"

#include <time.h>

#include "error/error.hpp"

namespace tessaro_core::solution {

WallTime WallTime::now() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return WallTime{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

Duration Timing::total() const {
  // The real-time clock can be set back between two readings, so end may precede start.
  if (end < start) {
    throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Internal, "second time provided was later than self");
  }
  // Unsigned, so that the full range of seconds cannot overflow.
  std::uint64_t seconds = static_cast<std::uint64_t>(end.seconds) - static_cast<std::uint64_t>(start.seconds);
  std::int64_t nanos = static_cast<std::int64_t>(end.nanos) - static_cast<std::int64_t>(start.nanos);
  // Borrows a second: 3 s 100 ns less 1 s 300 ns gives 2 and -200, then 1 s 999999800 ns. With end
  // >= start, seconds is at least 1 here.
  if (nanos < 0) {
    nanos += 1000000000;
    seconds -= 1;
  }
  return Duration{seconds, static_cast<std::uint32_t>(nanos)};
}

}  // namespace tessaro_core::solution
