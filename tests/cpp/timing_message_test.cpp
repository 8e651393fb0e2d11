// The timing message: written from a timing, read back to the nanosecond, and its refusals.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "core/solution/timing.hpp"
#include "error_of.hpp"
#include "hex_bytes.hpp"
#include "serializer/versions/v0/timing.hpp"

namespace {

using tessaro_core::solution::Timing;
using tessaro_core::solution::WallTime;
using tessaro_serializer::versions::v0::SerTiming;

// A 64-bit field: its key byte and the eight little-endian bytes of `value`.
std::string double_field(const char* key, double value) {
  // Working on the bits keeps what a numeric conversion could lose, such as the sign of -0.0 or a
  // NaN's payload. The shifts give the same byte order on every host: 1.5 is 0x3ff8000000000000
  // and comes out as 000000000000f83f.
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  // The key is the field number times 8 plus wire type 1, so 09, 11 and 19 are fields 1, 2 and 3:
  // start, end and QPU time.
  return key + to_hex(bytes);
}

std::string encoded(const Timing& timing) { return to_hex(SerTiming::create(timing).encode_to_bytes()); }

// "seconds:nanoseconds" of the start and of the end, and the QPU time's bits in hex or "none";, or the outcome of the read.
std::string read(const std::string& hex) {
  // Stays empty when decoding throws; the outcome is then returned in its place, so one expected
  // string covers both a value and a refusal.
  std::string text;
  const std::string outcome = outcome_of([&] {
    const Timing t = SerTiming::decode_from_bytes(from_hex(hex));
    std::ostringstream out;
    out << t.start.seconds << ":" << t.start.nanos << " " << t.end.seconds << ":" << t.end.nanos << " ";
    if (t.qpu) {
      // Bits rather than a decimal, so that NaN payloads can be compared: -3.0 shows as
      // c008000000000000.
      out << std::hex << std::bit_cast<std::uint64_t>(*t.qpu);
    } else {
      out << "none";
    }
    text = out.str();
  });
  return outcome.empty() ? text : outcome;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TimingMessage, Writes) {
  // A zero start or end is not written, so a default timing takes no bytes. The QPU time is
  // optional: a present 0.0 is written, as the next check shows, and only an absent one is left
  // out.
  EXPECT_EQ(encoded(Timing{}), "");
  EXPECT_EQ(encoded(Timing{{}, {}, 0.0}), "190000000000000000");
  EXPECT_EQ(encoded(Timing{{1, 500000000}, {}, std::nullopt}), "09000000000000f83f");
  EXPECT_EQ(encoded(Timing{{1, 500000000}, {2, 0}, -0.0}), "09000000000000f83f" + double_field("11", 2.0) +
                                                              double_field("19", -0.0));
  // A present-day time: whole seconds plus the nanoseconds over 10^9, in doubles.
  EXPECT_EQ(SerTiming::create(Timing{{1734000000, 123456789}, {}, std::nullopt}).start, 1734000000.0 + 0.123456789);
  EXPECT_EQ(tessaro_serializer::wire::debug_text(SerTiming::create(Timing{{1, 500000000}, {}, kNaN})),
            "SerTiming { start: 1.5, end: 0.0, qpu: Some(NaN) }");

  // A time before the epoch: the start is looked at first.
  EXPECT_EQ(outcome_of([] { SerTiming::create(Timing{{-1, 0}, {-2, 0}, std::nullopt}); }),
            "fault: timing: the start lies before the epoch");
  // One nanosecond before the epoch is already refused, though its nanosecond part is positive.
  EXPECT_EQ(outcome_of([] { SerTiming::create(Timing{{0, 0}, {-1, 999999999}, std::nullopt}); }),
            "fault: timing: the end lies before the epoch");
}

TEST(TimingMessage, Reads) {
  struct Case {
    std::string bytes;
    const char* read;
  };
  const char* const kNegative = "fault: cannot convert float seconds to Duration: value is negative";
  const char* const kTooBig = "fault: cannot convert float seconds to Duration: value is either too big or NaN";
  // -0.0 reads as zero, while -inf counts as negative. 2^64 seconds fails in the conversion; 2^63
  // passes it and fails when added to the epoch. With both times bad the start's error wins, even
  // where the end comes first in the bytes. The QPU time is not converted, so negative and NaN
  // values pass. In the malformed cases, 1001 gives field 2 as a varint, 0a00 gives field 1 as
  // length-delimited, and 19000000 holds three of the eight bytes needed.
  const Case cases[] = {
      {"", "0:0 0:0 none"},
      {"09000000000000f83f", "1:500000000 0:0 none"},
      {double_field("19", 0.0), "0:0 0:0 0"},
      {double_field("09", -0.0), "0:0 0:0 none"},
      {double_field("09", -1.0), kNegative},
      {double_field("11", -kInf), kNegative},
      {double_field("11", kNaN), kTooBig},
      {double_field("11", kInf), kTooBig},
      {double_field("11", 18446744073709551616.0), kTooBig},
      {double_field("11", 9223372036854775808.0), "fault: overflow when adding duration to instant"},
      // The start is converted first.
      {double_field("09", -1.0) + double_field("11", kNaN), kNegative},
      {double_field("11", -1.0) + double_field("09", kNaN), kTooBig},
      // The last of a field given twice; unknown fields passed over.
      {double_field("19", 1.0) + "2001" + double_field("19", 2.0), "0:0 0:0 4000000000000000"},
      {double_field("19", -3.0), "0:0 0:0 c008000000000000"},
      {"19" + std::string("010000000000f8ff"), "0:0 0:0 fff8000000000001"},
      {"1001",
       "decoding failed: failed to decode Protobuf message: SerTiming.end: invalid wire type: Varint (expected "
       "SixtyFourBit)"},
      {"0a00",
       "decoding failed: failed to decode Protobuf message: SerTiming.start: invalid wire type: LengthDelimited "
       "(expected SixtyFourBit)"},
      {"19000000", "decoding failed: failed to decode Protobuf message: SerTiming.qpu: buffer underflow"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.bytes), c.read) << c.bytes;
}

TEST(TimingMessage, RoundTrips) {
  // These times are small enough for a double to hold their nanoseconds. Near 1734000000 s
  // neighbouring doubles lie about 238 ns apart, so a present-day time would not in general come
  // back equal.
  const Timing timings[] = {
      Timing{},
      Timing{{0, 1}, {0, 999999999}, std::nullopt},
      Timing{{1, 500000000}, {3, 250000000}, 0.125},
      Timing{{123456, 789}, {123457, 0}, -2.5},
  };
  for (const Timing& t : timings) {
    EXPECT_EQ(SerTiming::decode_from_bytes(SerTiming::create(t).encode_to_bytes()), t) << encoded(t);
  }
  // A NaN QPU time comes back with its bits.
  const Timing nan_qpu{{}, {}, std::bit_cast<double>(std::uint64_t{0x7ff8000000000123})};
  // NaN is unequal to itself, so comparing whole timings would fail here even when the bits match.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*SerTiming::decode_from_bytes(SerTiming::create(nan_qpu).encode_to_bytes()).qpu),
            0x7ff8000000000123u);
}

// Against gen_duration_vectors.py, which computes each reading with exact fractions.
TEST(TimingMessage, ReadsAsTheExactFractionDoes) {
  std::ifstream in(TESSARO_FIXTURES_DIR "/duration_vectors.txt");
  ASSERT_TRUE(in) << "duration_vectors.txt";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string bits, first, second;
    fields >> bits >> first >> second;
    // The first column is the double's bit pattern in hex, which avoids any rounding from a
    // decimal text.
    const double seconds = std::bit_cast<double>(std::strtoull(bits.c_str(), nullptr, 16));
    std::string expected;
    if (first == "negative") {
      expected = "fault: cannot convert float seconds to Duration: value is negative";
    } else if (first == "too-big-or-nan") {
      expected = "fault: cannot convert float seconds to Duration: value is either too big or NaN";
    } else if (first == "overflow") {
      expected = "fault: overflow when adding duration to instant";
    } else {
      // The second column holds either a word naming the refusal or whole seconds, and the third
      // then holds the nanoseconds.
      expected = "0:0 " + first + ":" + second + " none";
    }
    // Sent as the end field; the absent start reads as 0:0, so any refusal comes from the value
    // under test.
    EXPECT_EQ(read(double_field("11", seconds)), expected) << line;
    ++checked;
  }
  // Keeps a file that is cut short or holds only comments from passing with few or no checks.
  EXPECT_GT(checked, 900);
}

}  // namespace
