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

}  // namespace
