// The timing message, its only layout, which both solution layouts carry as bytes: the start and
// the end as seconds since the epoch (1970-01-01T00:00:00 UTC) in doubles, and the QPU time.
#pragma once

#include <optional>
#include <span>

#include "core/solution/timing.hpp"
#include "serializer/wire/message.hpp"

namespace tessaro_serializer::versions::v0 {

using wire::Bytes;

struct SerTiming {
  double start = 0.0;  // left out when equal to 0.0 (either sign)
  double end = 0.0;
  std::optional<double> qpu;  // written whenever present, 0.0 too

  using Layout = wire::message<"SerTiming", wire::field<1, "start", &SerTiming::start>,
                               wire::field<2, "end", &SerTiming::end>, wire::field<3, "qpu", &SerTiming::qpu>>;

  // Each wall time as its whole seconds rounded to the nearest double plus its nanoseconds / 1e9;
  // `qpu` bit for bit. A time before the epoch is an internal fault (the start examined first).
  static SerTiming create(const tessaro_core::solution::Timing& timing);
  void fill(const tessaro_core::solution::Timing& timing);
  void clear() { *this = SerTiming{}; }

  // 9 bytes per field written.
  Bytes encode_to_bytes() const;
  // Decoding for bytes that are not a well-formed message (each field must be 64-bit); an absent
  // time reads as the epoch. Then as `extract`.
  static tessaro_core::solution::Timing decode_from_bytes(std::span<const std::uint8_t> bytes);
  // The epoch plus each time (start first), exactly to the nearest nanosecond, ties to even. Internal
  // faults: "cannot convert float seconds to Duration: value is negative" (below 0.0, -0.0 is
  // not), "... value is either too big or NaN" (NaN, +infinity, 2^64 or more), "overflow when
  // adding duration to instant" (2^63 whole seconds or more).
  tessaro_core::solution::Timing extract() const;
};

}  // namespace tessaro_serializer::versions::v0
