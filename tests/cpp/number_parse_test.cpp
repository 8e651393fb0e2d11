// Decimal texts read as doubles, against Python's float(): a table of the syntax, and the texts of
// tests/fixtures/decimal_vectors.txt (hard rounding cases, and digests of 10^5 generated texts).
#include "types/number_parse.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

using tessaro_types::parse_float;

// Comparing bit patterns rather than doubles tells -0.0 from 0.0, which == treats as equal.
std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(NumberParse, Syntax) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Out-of-range magnitudes are accepted, not refused: "1e400" reads as infinity and "-1e-400" as
  // -0.0, keeping its sign. Exponents too long for a 64-bit integer must work too, and a zero
  // mantissa stays zero however large the exponent.
  const std::pair<const char*, double> accepted[] = {
      {"1e5", 1e5},       {"+Infinity", inf}, {".5", 0.5},     {"5.", 5.0},       {"INF", inf},
      {"-inf", -inf},     {"iNfInItY", inf},  {"-0", -0.0},    {"+0.0e-0", 0.0},  {"1E+07", 1e7},
      {"2.5e-3", 2.5e-3}, {"007", 7.0},       {"1e400", inf},  {"-1e400", -inf},  {"1e-400", 0.0},
      {"-1e-400", -0.0},  {"1e99999999999999999999999", inf}, {"0e99999999999999999999999", 0.0},
      {"0.0000000000000000000000000001e-99999999999999999999", 0.0},
  };
  for (const auto& [text, value] : accepted) {
    const auto parsed = parse_float(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(bits_of(*parsed), bits_of(value)) << text;
  }
  // NaN has many bit patterns, so these check only that the result is a NaN and that its sign
  // follows the text.
  for (const char* text : {"nan", "-nan", "NaN", "+NAN"}) {
    const auto parsed = parse_float(text);
    ASSERT_TRUE(parsed && std::isnan(*parsed)) << text;
    EXPECT_EQ(std::signbit(*parsed), text[0] == '-') << text;
  }
  for (const char* text : {"", " 1", "1 ", "0x10", "nan(1)", "1e", "e5", "1_0", "+-1", "1.2.3", ".", "-", "+",
                           "1e+", "1e-", "infin", "in", "nan()", "1,5", "1e5.0", "--1", "\xef\xbc\x91", "1d"}) {
    EXPECT_FALSE(parse_float(text)) << '"' << text << '"';
  }
}

// The generator of gen_decimal_vectors.py, draw for draw.
class Splitmix {
 public:
  explicit Splitmix(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must not be zero. The result is signed so that callers can subtract an offset and go below
  // zero.
  std::int64_t below(std::uint64_t n) { return static_cast<std::int64_t>(next() % n); }

 private:
  std::uint64_t state_;
};

// Each draw moves the generator on, so the order of the draws, and which are skipped, fixes every
// later text as well.
std::string generated_text(Splitmix& rng) {
  static const char* const kSigns[] = {"", "-", "+"};
  std::string text = kSigns[rng.below(3)];
  // About one text in ten may run to 800 digits; the others have 1 to 25.
  const std::int64_t count = 1 + (rng.below(10) == 0 ? rng.below(800) : rng.below(25));
  std::string digits;
  for (std::int64_t i = 0; i < count; ++i) digits += static_cast<char>('0' + rng.below(10));
  // The draw runs from 0 to count + 1. With 3 digits, 0 puts the point in front, 3 puts it at the
  // end, and 4 leaves it out.
  const std::int64_t point = rng.below(count + 2);
  if (point <= count) digits.insert(static_cast<std::size_t>(point), ".");
  text += digits;
  const std::int64_t kind = rng.below(4);
  if (kind != 0) {
    std::int64_t value = 0;
    // Exponents span -350 to 330 here, -330 to -291 for kind 2 and -20 to 20 for kind 3.
    if (kind == 1) value = rng.below(681) - 350;
    if (kind == 2) value = rng.below(40) - 330;
    if (kind == 3) value = rng.below(41) - 20;
    text += "eE"[rng.below(2)];
    const std::string zeros(static_cast<std::size_t>(rng.below(3)), '0');
    if (value < 0) {
      text += "-" + zeros + std::to_string(-value);
    } else {
      // The optional plus sign costs a draw that negative exponents don't make.
      text += (rng.below(2) == 0 ? "" : "+") + zeros + std::to_string(value);
    }
  }
  return text;
}

TEST(NumberParse, MatchesPythonFloat) {
  std::ifstream in(TESSARO_FIXTURES_DIR "/decimal_vectors.txt");
  ASSERT_TRUE(in);
  // One generator serves all the blocks, so a block's texts depend on those before it.
  Splitmix rng(2026);
  int cases = 0;
  int blocks = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "case") {
      std::string text, hex;
      fields >> text >> hex;
      const auto parsed = parse_float(text);
      ASSERT_TRUE(parsed) << text;
      EXPECT_EQ(bits_of(*parsed), std::stoull(hex, nullptr, 16)) << text;
      ++cases;
    } else if (kind == "block") {
      int number;
      std::string hex;
      fields >> number >> hex;
      // Blocks must come in order from 0, or the digest would be compared with that of other
      // texts.
      ASSERT_EQ(number, blocks);
      std::uint64_t digest = 0xCBF29CE484222325ull;
      for (int i = 0; i < 1000; ++i) {
        const std::string text = generated_text(rng);
        const auto parsed = parse_float(text);
        ASSERT_TRUE(parsed) << text;
        // Each step folds the result's bits into the running digest, so both values and their
        // order count.
        digest = (digest ^ bits_of(*parsed)) * 0x100000001B3ull;
      }
      EXPECT_EQ(digest, std::stoull(hex, nullptr, 16)) << "generated texts " << number * 1000 << " to "
                                                       << number * 1000 + 999;
      ++blocks;
    }
  }
  // The totals catch a fixture that is cut short, since lines of any other kind are passed over
  // silently.
  EXPECT_EQ(cases, 200);
  EXPECT_EQ(blocks, 100);
}

}  // namespace
