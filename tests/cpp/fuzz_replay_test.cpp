// The inputs kept beside the fuzz targets (tests/fuzz/regressions: every input that ever made a
// target fail; tests/fuzz/corpus: the seeds), each run through its target under this build, so a
// mended fault stays mended without the fuzz build; and the hostile inputs that must stay cheap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "error_of.hpp"
#include "heap_use.hpp"
#include "hex_bytes.hpp"
#include "serializer/encodables.hpp"
#include "serializer/encode.hpp"
#include "serializer/versions/v0/model.hpp"
#include "fuzz_support.hpp"
#include "translate/lp/translator.hpp"

namespace {

namespace fs = std::filesystem;
using tessaro_fuzz::kTargets;

const fs::path kFuzzDir = TESSARO_FUZZ_DIR;

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How the target ends on `input`: "" when it accepts the outcome, the finding or the escaping
// error otherwise. The reports of accepted faults are kept out of the test's output.
std::string run_target(const tessaro_fuzz::Target& target, std::span<const std::uint8_t> input) {
  testing::internal::CaptureStderr();
  std::string outcome;
  try {
    target.run(input);
  } catch (const tessaro_fuzz::Finding& found) {
    outcome = "finding: " + found.what;
  } catch (const std::exception& error) {
    outcome = std::string("exception: ") + error.what();
  }
  testing::internal::GetCapturedStderr();
  return outcome;
}

TEST(FuzzReplay, EveryKeptInputPassesItsTarget) {
  std::size_t replayed = 0;
  for (const auto& target : kTargets) {
    for (const char* kept : {"regressions", "corpus"}) {
      const fs::path dir = kFuzzDir / kept / target.name;
      if (!fs::is_directory(dir)) continue;
      for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(run_target(target, file_bytes(entry.path())), "") << entry.path();
        ++replayed;
      }
    }
  }
  EXPECT_GT(replayed, std::size(kTargets));
}

TEST(FuzzReplay, EveryKeptDirectoryNamesATarget) {
  for (const char* kept : {"regressions", "corpus"}) {
    for (const auto& entry : fs::directory_iterator(kFuzzDir / kept)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(std::ranges::any_of(kTargets, [&](const auto& target) { return target.name == name; })) << name;
    }
  }
}

// A target's checks report what they are meant to: a fault outside the list, a writer failing.
TEST(FuzzReplay, TargetsReportFaultsOutsideTheirLists) {
  using tessaro_fuzz::Finding;
  const auto fault = [](const char* message) { return [=] { tessaro_error::raise_fault(message); }; };
  EXPECT_EQ(outcome_of([&] {
              tessaro_fuzz::accepted([&] { return (fault("SerExpression: x")(), 0); }, {"SerExpression: "});
            }),
            "");
  testing::internal::CaptureStderr();
  try {
    tessaro_fuzz::accepted([&] { return (fault("unkown version 2")(), 0); }, {"SerExpression: "});
    ADD_FAILURE() << "a fault outside the list passed";
  } catch (const Finding& found) {
    EXPECT_EQ(found.what, "fault: unkown version 2");
  }
  testing::internal::GetCapturedStderr();
  try {
    tessaro_fuzz::round_trip(
        1, [](int) -> tessaro_fuzz::Bytes { throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Translation, "x"); },
        [](const tessaro_fuzz::Bytes&) { return 1; });
    ADD_FAILURE() << "a writer failure passed";
  } catch (const Finding& found) {
    EXPECT_TRUE(found.what.starts_with("writing what was read: ")) << found.what;
  }
}

// Inputs whose declared sizes or nesting would be costly if believed: each ends quickly in a small
// object or an error, its heap use at its highest under 64 MiB.
TEST(FuzzLimits, DeclaredSizesAndNestingStayCheap) {
  constexpr std::ptrdiff_t kLimit = 64 << 20;
  // An environment message of 30 bytes: variables_len 2^31 beside one binary variable.
  const auto environment = from_hex("1001 1a0100 3a0c787878787878787878787878 98018080808008 a2010100");
  ASSERT_EQ(environment.size(), 30u);
  // A model message of 1 KB whose environment nests 500 groups of an unknown field (999).
  std::vector<std::uint8_t> nested = from_hex("1ae807");
  for (int i = 0; i < 500; ++i) nested.insert(nested.end(), {0xfb, 0x3e});
  nested.resize(1024, 0);
  // An LP file of one line, the objective 10^5 brackets deep.
  const std::string brackets = "Minimize " + std::string(100000, '[') + "x" + std::string(100000, ']') + "\nEnd";

  struct Case {
    const char* what;
    std::function<void()> read;
  };
  const Case cases[] = {
      {"environment", [&] { tessaro_serializer::decode_environment({environment, tessaro_serializer::Version::V0}); }},
      {"nested groups", [&] { tessaro_serializer::decode_model({nested, tessaro_serializer::Version::V0}); }},
      {"brackets", [&] { tessaro_translate::lp::LpTranslator::translate(brackets); }},
  };
  for (const Case& c : cases) {
    HeapUse use{};
    outcome_of([&] { use = heap_use_of(c.read); });
    EXPECT_LT(use.peak, kLimit) << c.what;
  }
}

// Lists that the message's other fields bound, 2^24 one-byte varints long (16 MiB of input, a list
// of 64 or 128 MiB): each is kept only as far as those fields allow, wherever they stand in the
// message, and a message they do not fit is refused as it is when the list is held whole.
TEST(FuzzLimits, ListsTheMessageBoundsStayCheap) {
  using tessaro_serializer::Version;
  constexpr std::size_t kLong = std::size_t{1} << 24;
  constexpr std::ptrdiff_t kLimit = 16 << 20;
  // A packed run of `field` holding kLong zeros, between two parts of a message.
  const auto with_run = [&](std::string_view before, std::uint8_t field, std::string_view after) {
    std::vector<std::uint8_t> bytes = from_hex(before);
    bytes.push_back(static_cast<std::uint8_t>(field << 3 | 2));
    for (std::size_t n = kLong; n != 0; n >>= 7) {
      bytes.push_back(static_cast<std::uint8_t>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0)));
    }
    bytes.resize(bytes.size() + kLong, 0);
    const std::vector<std::uint8_t> tail = from_hex(after);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  // Layout 1: "x" a binary column holding 1, Minimize; num_samples 1 comes after the list.
  const std::string column = "1201 78 1a08 4d696e696d697a65 2a0100 320101 3801";
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Version version;
    bool solution;
    std::string outcome;
  };
  const Case cases[] = {
      {"counts beside a column", with_run(column, 12, "0801"), Version::V1, true,
       "decoding failed: SerSolution: counts has 16777216 values, the solution has 1 rows"},
      {"raw energies beside a column", with_run(column + " 6201 00", 14, "0801"), Version::V1, true,
       "decoding failed: SerSolution: raw_energies has 2097152 values, the solution has 1 rows"},
      {"integer values past the column's", with_run("0801 1201 78 1a08 4d696e696d697a65 2a0102 6201 00", 10, ""),
       Version::V1, true, ""},
      {"counts beside a column, layout 0", with_run("0801 1a0100 220101 7a0178", 8, ""), Version::V0, true,
       "decoding failed: SerSolution: counts has 16777216 values, the solution has 1 rows"},
      // num_samples 2^40 beside a column of one value: the lists are bounded by the values the
      // message holds, and the column short of them is the fault it is when they are held whole.
      {"counts beside a column of fewer values than samples", with_run(column, 12, "08 808080808020"), Version::V1,
       true, "fault: SerSolution: too few binary values for column 'x'"},
      {"objective values beside a column of fewer values than samples", with_run(column, 13, "08 808080808020"),
       Version::V1, true, "fault: SerSolution: too few binary values for column 'x'"},
      {"counts beside a column of fewer values than samples, layout 0",
       with_run("08 808080808020 1a0100 220101 7a0178", 8, ""), Version::V0, true,
       "fault: SerSolution: too few binary values for column 'x'"},
      {"ids without names", with_run("", 3, ""), Version::V0, false,
       "fault: SerEnvironment: binary_names has no entry at position 0"},
      {"ids past their names", with_run("3a0178", 6, ""), Version::V1, false,
       "fault: SerEnvironment: real_names has no entry at position 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tessaro_serializer::Versioned container{c.bytes, c.version};
    // Measured around the error too: what a refused list took counts.
    std::string outcome;
    const HeapUse use = heap_use_of([&] {
      outcome = outcome_of([&] {
        if (c.solution) {
          tessaro_serializer::decode_solution(container);
        } else {
          tessaro_serializer::decode_environment(container);
        }
      });
    });
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_LT(use.peak, kLimit);
  }
}

// A message whose lists fit reads them whole: beside no column they are of any length, and of
// lists that do not fit, the error names the one a read of whole lists names.
TEST(FuzzLimits, ListsThatFitReadWhole) {
  using tessaro_serializer::Version;
  const auto solution = [](const std::string& hex) {
    return tessaro_serializer::decode_solution({from_hex(hex), Version::V1});
  };
  // num_samples 1 without a column, three counts and two raw energies: kept as they are.
  const auto no_column = solution("0801 1a08 4d696e696d697a65 6203 000102 7210 0000000000000040 0000000000000840");
  EXPECT_EQ(no_column.counts(), (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(no_column.raw_energies(), (std::vector<double>{2.0, 3.0}));
  // Beside a column of one sample: two counts before raw energies cut to one of their three, and
  // objective values cut to one of their two.
  const std::string column = "0801 1201 78 1a08 4d696e696d697a65 2a0100 320101 3801";
  EXPECT_EQ(outcome_of([&] { solution(column + " 6202 0000 7218 000000000000f03f 0000000000000040 0000000000000840"); }),
            "decoding failed: SerSolution: counts has 2 values, the solution has 1 rows");
  EXPECT_EQ(outcome_of([&] { solution(column + " 6201 00 6a10 000000000000f03f 0000000000000040"); }),
            "decoding failed: SerSolution: obj_values has 2 values, the solution has 1 rows");
}

}  // namespace
