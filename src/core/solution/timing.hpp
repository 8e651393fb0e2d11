// When a solution was produced: wall-clock start and end, and the solver's QPU time.
#pragma once

#include <cstdint>
#include <optional>

namespace tessaro_core::solution {

// A wall-clock time: seconds since the Unix epoch and nanoseconds below one second.
struct WallTime {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;

  static WallTime now() noexcept;
  friend bool operator==(const WallTime&, const WallTime&) = default;
  friend auto operator<=>(const WallTime&, const WallTime&) = default;
};

struct Duration {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;
};

struct Timing {
  WallTime start;
  WallTime end;
  std::optional<double> qpu;

  // From start to end; Internal "second time provided was later than self" when end < start.
  Duration total() const;

  // Equal times and qpu fields (a NaN qpu is never equal).
  friend bool operator==(const Timing& a, const Timing& b) noexcept {
    return a.start == b.start && a.end == b.end && a.qpu.has_value() == b.qpu.has_value() &&
           (!a.qpu || *a.qpu == *b.qpu);
  }
};

class Timer {
 public:
  static Timer start() noexcept { return Timer(WallTime::now()); }
  explicit Timer(WallTime started) noexcept : started_(started) {}

  WallTime started() const noexcept { return started_; }
  // A timing from the start to now, without QPU time; may be called again.
  Timing stop() const noexcept { return Timing{started_, WallTime::now(), std::nullopt}; }

 private:
  WallTime started_;
};

}  // namespace tessaro_core::solution
