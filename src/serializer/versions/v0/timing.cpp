#include "serializer/versions/v0/timing.hpp"

#include <cmath>
#include <cstdint>

#include "error/fault.hpp"
#include "serializer/encode.hpp"

namespace tessaro_serializer::versions::v0 {

using tessaro_core::solution::Timing;
using tessaro_core::solution::WallTime;

namespace {

constexpr double kTwoTo64 = 18446744073709551616.0;
constexpr std::uint64_t kTwoTo63 = std::uint64_t{1} << 63;
constexpr std::uint32_t kNanosPerSecond = 1000000000;

double seconds_since_epoch(const WallTime& time, const char* which) {
  if (time.seconds < 0) tessaro_error::raise_fault(std::string("timing: the ") + which + " lies before the epoch");
  return static_cast<double>(static_cast<std::uint64_t>(time.seconds)) + static_cast<double>(time.nanos) / 1e9;
}

// The nanoseconds of a fraction in [0, 1): fraction × 10^9 computed exactly from its binary value,
// rounded to the nearest integer, ties to even (10^9 when it rounds up to a whole second).
std::uint32_t nanos_of(double fraction) {
  if (fraction == 0.0) return 0;
  int exponent = 0;
  const double mantissa = std::frexp(fraction, &exponent);  // in [0.5, 1); exponent <= 0
  // fraction = m / 2^k exactly, with m below 2^53 and k of 53 or more.
  const auto m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  const int k = 53 - exponent;
  const unsigned __int128 product = static_cast<unsigned __int128>(m) * kNanosPerSecond;  // below 2^83
  if (k >= 100) return 0;  // below 2^-17: less than half a nanosecond
  const unsigned __int128 one = 1;
  auto nanos = static_cast<std::uint64_t>(product >> k);
  const unsigned __int128 rest = product & ((one << k) - 1);
  const unsigned __int128 half = one << (k - 1);
  if (rest > half || (rest == half && (nanos & 1) != 0)) ++nanos;
  return static_cast<std::uint32_t>(nanos);
}

WallTime epoch_plus(double seconds) {
  if (seconds < 0.0) tessaro_error::raise_fault("cannot convert float seconds to Duration: value is negative");
  if (!(seconds < kTwoTo64)) {
    tessaro_error::raise_fault("cannot convert float seconds to Duration: value is either too big or NaN");
  }
  double whole_part = 0.0;
  const double fraction = std::modf(seconds, &whole_part);
  auto whole = static_cast<std::uint64_t>(whole_part);
  std::uint32_t nanos = nanos_of(fraction);
  if (nanos == kNanosPerSecond) {  // a fraction this close to 1 has a whole part below 2^53
    ++whole;
    nanos = 0;
  }
  if (whole >= kTwoTo63) tessaro_error::raise_fault("overflow when adding duration to instant");
  return WallTime{static_cast<std::int64_t>(whole), nanos};
}

}  // namespace

SerTiming SerTiming::create(const Timing& timing) {
  SerTiming message;
  message.fill(timing);
  return message;
}

void SerTiming::fill(const Timing& timing) {
  start = seconds_since_epoch(timing.start, "start");
  end = seconds_since_epoch(timing.end, "end");
  qpu = timing.qpu;
}

Bytes SerTiming::encode_to_bytes() const { return wire::encode(*this); }

Timing SerTiming::decode_from_bytes(std::span<const std::uint8_t> bytes) {
  return parse_message<SerTiming>(bytes).extract();
}

Timing SerTiming::extract() const {
  const WallTime read_start = epoch_plus(start);
  const WallTime read_end = epoch_plus(end);
  return Timing{read_start, read_end, qpu};
}

}  // namespace tessaro_serializer::versions::v0
