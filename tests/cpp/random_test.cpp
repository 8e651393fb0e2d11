// The ChaCha12 generator and the samplers of random solutions, against the published ChaCha12
// keystream and against fixtures of an independent Python model (gen_random_vectors.py).
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "util/random/chacha12_rng.hpp"
#include "util/random/samplers.hpp"
#include "error/error.hpp"
#include "io/format.hpp"

namespace tessaro_util::random {
namespace {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Bound;
using tessaro_types::Bounds;
using tessaro_types::Vtype;

const Bound U = Bound::unbounded();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Writes each word with its low byte first, the byte order in which the keystream is published:
// the word 0x6a9af49b gives 9b f4 9a 6a.
std::vector<std::uint8_t> keystream_bytes(ChaCha12Rng& rng, std::size_t words) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < words; ++i) {
    const std::uint32_t w = rng.next_uint32();
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
  }
  return out;
}

// The fixture's lines, split into fields, whose first field is `tag`.
std::vector<std::vector<std::string>> fixture_lines(const std::string& tag) {
  // Blank lines are passed over. A file that cannot be opened yields no lines rather than an
  // error, so callers must assert how many they got before indexing.
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(TESSARO_FIXTURES_DIR "/random_vectors.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream stream(line);
    std::vector<std::string> fields;
    for (std::string field; stream >> field;) fields.push_back(field);
    if (!fields.empty() && fields[0] == tag) lines.push_back(std::move(fields));
  }
  return lines;
}

// Hex floats are read with strtod: stream extraction does not accept them.
double parse_double(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
// "U" stands for a side without a bound; any other text is read as a number.
Bound parse_bound(const std::string& text) { return text == "U" ? U : Bound(parse_double(text)); }

// Picks the sampler for a type so that tests can run from tables. Binary and Spin ignore the
// bounds.
std::vector<double> sample(Vtype vtype, ChaCha12Rng& rng, const Bounds& bounds, std::size_t n) {
  switch (vtype) {
    case Vtype::Binary: return sample_binary(rng, n);
    case Vtype::Spin: return sample_spin(rng, n);
    case Vtype::Integer: return sample_integer(rng, bounds, n);
    default: return sample_real(rng, bounds, n);
  }
}

// Any text other than the first three names means Real, so a misspelt type in the fixture would be
// sampled as Real.
Vtype parse_vtype(const std::string& text) {
  if (text == "Binary") return Vtype::Binary;
  if (text == "Spin") return Vtype::Spin;
  if (text == "Integer") return Vtype::Integer;
  return Vtype::Real;
}

// ---------------------------------------------------------------------------------------------
// The generator

TEST(ChaCha12Rng, PublishedKeystreamForZeroKeyAndNonce) {
  ChaCha12Rng rng(ChaCha12Rng::Key{});
  // Blocks 0 and 1: the second shows the counter in word 12.
  EXPECT_EQ(hex(keystream_bytes(rng, 32)),
            "9bf49a6a0755f953811fce125f2683d50429c3bb49e074147e0089a52eae155f"
            "0564f879d27ae3c02ce82834acfa8c793a629f2ca0de6919610be82f411326be"
            "0bd58841203e74fe86fc71338ce0173dc628ebb719bdcbcc151585214cc089b4"
            "42258dcda14cf111c602b8971b8cc843e91e46ca905151c02744a6b017e69316");
}

TEST(ChaCha12Rng, SeedFortyTwo) {
  // The key expansion is checked apart from the words drawn, so a failure shows which of the two
  // steps went wrong.
  const ChaCha12Rng::Key key = ChaCha12Rng::expand_seed(42);
  EXPECT_EQ(hex({key.begin(), key.end()}), "a48fa17b58323d0aeab8a1cc690114b82b8cc87518b4f7548d446ea1e4df20f2");

  ChaCha12Rng rng = ChaCha12Rng::from_seed(42);
  EXPECT_EQ(rng.next_uint32(), 572990626u);
  EXPECT_EQ(rng.next_uint32(), 2261546851u);
  EXPECT_EQ(rng.next_uint32(), 1068323197u);
  EXPECT_EQ(rng.next_uint32(), 2330987027u);

  // A 64-bit draw straddling the first block boundary: word 15 low, word 16 high.
  ChaCha12Rng straddling = ChaCha12Rng::from_seed(42);
  // A block has 16 words. Fifteen draws leave one in the first block, so the 64-bit draw has to
  // fetch the second block halfway through.
  for (int i = 0; i < 15; ++i) straddling.next_uint32();
  EXPECT_EQ(straddling.next_uint64(), 11609298382851968411ULL);
}

TEST(ChaCha12Rng, LongStreamMatchesReference) {
  const auto lines = fixture_lines("stream");
  ASSERT_EQ(lines.size(), 1u);
  std::vector<std::uint32_t> words;
  // Fields 0 and 1 are the tag and the seed; the expected words start at field 2.
  for (std::size_t i = 2; i < lines[0].size(); ++i) words.push_back(static_cast<std::uint32_t>(std::stoul(lines[0][i])));
  ASSERT_EQ(words.size(), 200u);

  ChaCha12Rng rng = ChaCha12Rng::from_seed(std::stoull(lines[0][1]));
  // The loop stops at the first wrong word, because one slip in the stream shifts or changes
  // everything after it.
  for (std::size_t i = 0; i < words.size(); ++i) ASSERT_EQ(rng.next_uint32(), words[i]) << "word " << i;

  // 64-bit draws from an odd offset cross every block boundary, low word first.
  ChaCha12Rng odd = ChaCha12Rng::from_seed(std::stoull(lines[0][1]));
  // Dropping one word makes each pair start at an odd index, so a pair such as words 15 and 16
  // spans two blocks. From an even start no pair would.
  odd.next_uint32();
  for (std::size_t i = 1; i + 1 < words.size(); i += 2) {
    // The high word is widened to 64 bits before the shift; shifting a 32-bit value by 32 would be
    // undefined.
    ASSERT_EQ(odd.next_uint64(), words[i] | std::uint64_t{words[i + 1]} << 32) << "words " << i << ", " << i + 1;
  }
}

TEST(ChaCha12Rng, OsEntropyKeysEachGenerator) {
  ChaCha12Rng a = ChaCha12Rng::from_os_entropy();
  ChaCha12Rng b = ChaCha12Rng::from_os_entropy();
  ChaCha12Rng zero_key(ChaCha12Rng::Key{});
  const std::uint64_t first = a.next_uint64();
  // Two independent 64-bit draws coincide with a chance of 2^-64, so an equal pair means in
  // practice that the generators share a key.
  EXPECT_NE(first, b.next_uint64());
  EXPECT_NE(first, zero_key.next_uint64());
}

// A child process in which getrandom fails with EIO reports the error instead of aborting.
TEST(ChaCha12Rng, FailingEntropySourceIsRandomSamplingError) {
  // A seccomp filter cannot be taken off again, so it is installed in a forked child, which sends
  // its result back through this pipe. The test process keeps a working getrandom.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    // The program loads the system call's number and compares it with getrandom. On a match it
    // goes on to the next statement, which returns EIO; otherwise it skips one statement and
    // allows the call.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // An unprivileged process may install a filter only after giving up new privileges, so this
    // order matters. Status 77 tells the parent that the system refused, which makes the test
    // skipped, not failed.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      _exit(77);
    }
    std::string report = "no error";
    try {
      // If nothing is thrown, the report keeps the text "no error" and the parent's comparison
      // fails.
      ChaCha12Rng::from_os_entropy();
    } catch (const TessaroError& e) {
      report = std::string(tessaro_error::kind_name(e.kind())) + ": " + e.plain_text();
    }
    const ssize_t written = write(pipe_fds[1], report.data(), report.size());
    // _exit leaves without running exit handlers or flushing the output buffers copied from the
    // parent, which would print the parent's text twice.
    _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  // The parent must close its own writing end first. While it stays open, read never reports the
  // end of the data and the loop below would wait forever.
  close(pipe_fds[1]);
  std::string report;
  char buffer[256];
  // Reads until the child's end is closed, which happens at the latest when the child exits. Only
  // then is its status collected.
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(got));
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child did not exit normally";
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "seccomp filters are not available here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(report, "RandomSampling: random sampling failed due to: Input/output error (os error 5)");
}

// ---------------------------------------------------------------------------------------------
// The samplers

TEST(RandomSamplers, MatchReferenceDraws) {
  const auto lines = fixture_lines("sample");
  // A minimum count keeps a missing or emptied fixture from passing as a loop over nothing.
  ASSERT_GE(lines.size(), 15u);
  for (const auto& f : lines) {
    // sample <seed> <kind> <lower> <upper> <n> <next> <value>...
    const std::string label = f[2] + " [" + f[3] + ", " + f[4] + "] seed " + f[1];
    const std::size_t n = std::stoul(f[5]);
    // Seven fields come before the values, so a line with n = 4 has 11. Checking this first keeps
    // the indexing below within the line.
    ASSERT_EQ(f.size(), 7 + n) << label;
    ChaCha12Rng rng = ChaCha12Rng::from_seed(std::stoull(f[1]));
    const std::vector<double> values = sample(parse_vtype(f[2]), rng, {parse_bound(f[3]), parse_bound(f[4])}, n);
    ASSERT_EQ(values.size(), n) << label;
    for (std::size_t i = 0; i < n; ++i) {
      // Comparing the bits allows no rounding difference and tells -0.0 from 0.0, which == does
      // not.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(values[i]), std::bit_cast<std::uint64_t>(parse_double(f[7 + i])))
          << label << ", value " << i << ": " << values[i];
    }
    // The words taken: one per Binary or Spin value, two per Real value or Integer attempt.
    EXPECT_EQ(rng.next_uint32(), std::stoul(f[6])) << label << ": the stream position after the draws";
  }
}

TEST(RandomSamplers, FullIntegerRangeTakesEveryDraw) {
  ChaCha12Rng rng = ChaCha12Rng::from_seed(5);
  // The second generator has the same seed and shows the raw words that the sampler should be
  // using.
  ChaCha12Rng words = ChaCha12Rng::from_seed(5);
  const std::vector<double> values = sample_integer(rng, {U, U}, 500);
  bool negative = false;
  for (double v : values) {
    // Each value is one 64-bit word read as a signed number and rounded to a double. A single
    // rejected draw would shift all later pairs.
    EXPECT_EQ(v, static_cast<double>(static_cast<std::int64_t>(words.next_uint64())));
    negative |= v < 0;
  }
  EXPECT_TRUE(negative);
  EXPECT_EQ(rng.next_uint32(), words.next_uint32()) << "no draw may be rejected";
}

TEST(RandomSamplers, PointRangesGiveTheirValue) {
  ChaCha12Rng rng = ChaCha12Rng::from_seed(11);
  for (double v : sample_real(rng, {2.5, 2.5}, 1000)) ASSERT_EQ(v, 2.5);
  // The ends are huge but the span is 0, so this must not be refused as a non-finite range.
  for (double v : sample_real(rng, {-kMax, -kMax}, 100)) ASSERT_EQ(v, -kMax);
  for (double v : sample_integer(rng, {-3.0, -3.0}, 100)) ASSERT_EQ(v, -3.0);
}

// Draws next to the top of the signed range are held as the nearest double, which may be 2^63
// itself: a value no int64 holds, so readers of the column must saturate.
TEST(RandomSamplers, IntegerNearTheTopIsTheNearestDouble) {
  ChaCha12Rng rng = ChaCha12Rng::from_seed(3);
  // Doubles just below 2^63 are 1024 apart, so each integer from here up rounds either to this
  // value or to 2^63, about half of them each way.
  const double lowest = 0x1p63 - 1024;  // the largest double below 2^63
  int at_top = 0;
  for (double v : sample_integer(rng, {lowest, U}, 400)) {
    ASSERT_TRUE(v == lowest || v == 0x1p63) << v;
    at_top += v == 0x1p63;
  }
  // Both results must turn up in 400 draws. Clamping to the lower double or rounding everything up
  // would fail one of the two checks.
  EXPECT_GT(at_top, 0);
  EXPECT_LT(at_top, 400);
}

TEST(RandomSamplers, ValuesStayInTheirRange) {
  struct Case {
    Vtype vtype;
    Bounds bounds;
    double low, high;  // the range every value must lie in
  };
  // Fractional Integer bounds are rounded inwards: -2.9 to 2.9 allows -2 to 2, and rounding
  // outwards would let -3 through. An open lower side starts at -2^63. The last Real range holds
  // just two doubles, 0 and the smallest positive one.
  const std::vector<Case> cases = {
      {Vtype::Binary, {0.0, 1.0}, 0.0, 1.0},
      {Vtype::Spin, {-1.0, 1.0}, -1.0, 1.0},
      {Vtype::Integer, {-2.9, 2.9}, -2.0, 2.0},
      {Vtype::Integer, {U, -0x1p62}, -0x1p63, -0x1p62},
      {Vtype::Real, {-3.0, 0.1}, -3.0, 0.1},
      {Vtype::Real, {-kMax / 4, kMax / 4}, -kMax / 4, kMax / 4},
      {Vtype::Real, {0.0, 0x1p-1074}, 0.0, 0x1p-1074},
  };
  ChaCha12Rng rng = ChaCha12Rng::from_seed(8);
  for (const Case& c : cases) {
    for (double v : sample(c.vtype, rng, c.bounds, 2000)) {
      ASSERT_TRUE(v >= c.low && v <= c.high) << tessaro_types::to_string(c.vtype) << " value " << v;
      if (c.vtype != Vtype::Real) {
        ASSERT_EQ(v, std::trunc(v));
      }
      if (c.vtype == Vtype::Spin) {
        // Zero passes both the range test and the whole-number test, so it has to be ruled out
        // separately for spins.
        ASSERT_NE(v, 0.0);
      }
    }
  }
}

TEST(RandomSamplers, ZeroSamplesDrawNothing) {
  ChaCha12Rng rng = ChaCha12Rng::from_seed(1);
  EXPECT_TRUE(sample_binary(rng, 0).empty());
  EXPECT_TRUE(sample_spin(rng, 0).empty());
  EXPECT_TRUE(sample_integer(rng, {U, U}, 0).empty());
  EXPECT_TRUE(sample_real(rng, {-1.0, 1.0}, 0).empty());
  // The next word is still the first of the stream, so asking for no values leaves the generator
  // where it was.
  EXPECT_EQ(rng.next_uint32(), ChaCha12Rng::from_seed(1).next_uint32());
}

TEST(RandomSamplers, BadBoundsFailBeforeDrawing) {
  const std::string empty = "low > high (or equal if exclusive) in uniform distribution";
  const std::string non_finite = "Non-finite range in uniform distribution";
  const std::string unexpected = "unexpected bounds.";
  struct Case {
    Vtype vtype;
    Bounds bounds;
    std::string text;
  };
  // The limit for an Integer side is the signed 64-bit range, so 1e19 fails, being above 2^63, or
  // about 9.22e18. NaN gives a different text for each type. For Real, -1e308 to 1e308 has finite
  // ends, but the span of 2e308 is more than a double can hold.
  const std::vector<Case> cases = {
      {Vtype::Integer, {5.0, 3.0}, empty},
      {Vtype::Integer, {1e19, U}, unexpected},
      {Vtype::Integer, {0.0, 1e19}, unexpected},
      {Vtype::Integer, {0x1p63, U}, unexpected},  // 2^63 itself is outside
      {Vtype::Integer, {U, 0x1p63}, unexpected},
      {Vtype::Integer, {std::nextafter(-0x1p63, -kInf), 0.0}, unexpected},
      {Vtype::Integer, {-kInf, 0.0}, unexpected},
      {Vtype::Integer, {kNaN, 0.0}, unexpected},
      {Vtype::Integer, {0.0, kNaN}, unexpected},
      {Vtype::Integer, {1e19, -1.0}, unexpected},  // each side is converted before the order test
      {Vtype::Real, {3.0, 2.0}, empty},
      {Vtype::Real, {kNaN, 1.0}, empty},
      {Vtype::Real, {0.0, kNaN}, empty},
      {Vtype::Real, {0.0, U}, non_finite},  // the default bounds
      {Vtype::Real, {U, 0.0}, non_finite},
      {Vtype::Real, {U, U}, non_finite},
      {Vtype::Real, {-1e308, 1e308}, non_finite},
      {Vtype::Real, {-kMax, 0.0}, non_finite},  // the span is finite, divided by 1 - 2^-52 it is not
      {Vtype::Real, {0.0, kInf}, non_finite},
      {Vtype::Real, {kInf, kInf}, non_finite},
      {Vtype::Real, {-kInf, -kInf}, non_finite},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(tessaro_types::to_string(c.vtype)) + " [" + tessaro_io::format_plain(c.bounds.lower) +
                              ", " + tessaro_io::format_plain(c.bounds.upper) + "]";
    // With n = 0 nothing would be drawn, yet the bounds must be refused all the same.
    for (std::size_t n : {0, 4}) {
      ChaCha12Rng rng = ChaCha12Rng::from_seed(2);
      try {
        sample(c.vtype, rng, c.bounds, n);
        ADD_FAILURE() << label << ": no error";
      } catch (const TessaroError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RandomSampling) << label;
        EXPECT_EQ(e.plain_text(), "random sampling failed due to: " + c.text) << label;
      }
      // The failed call must not have used up a word, so a caller that catches the error can go on
      // with an unchanged stream.
      EXPECT_EQ(rng.next_uint32(), ChaCha12Rng::from_seed(2).next_uint32()) << label << ": a word was drawn";
    }
  }
}

}  // namespace
}  // namespace tessaro_util::random
