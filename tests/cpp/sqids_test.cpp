// Sqids ids against those of the `sqids` package (0.5.2) of the Python package index.
#include "util/sqids.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "error/fault.hpp"
#include "fixture_lines.hpp"

namespace tessaro_util {
namespace {

// Checks number lists against the ids they must encode to, in three ways: a short table and a
// fixture file go through sqids_encode, while SqidsEncoder is built with small word lists that
// isolate single blocklist rules. The last test feeds each id back as a blocked word until no
// offset is left. Failed comparisons print the numbers, fixture line or rule concerned, so a
// mismatch can be traced to its input.
struct Case {
  std::vector<uint64_t> numbers;
  std::string id;
};

std::string describe(const std::vector<uint64_t>& numbers) {
  std::string text;
  for (uint64_t n : numbers) text += std::to_string(n) + " ";
  return text;
}

TEST(Sqids, KnownIds) {
  const std::vector<Case> cases = {
      {{0}, "bM"},
      {{1}, "Uk"},
      {{5}, "uw"},
      {{4294967295}, "EFF5Loc"},
      {{1, 2, 3}, "86Rf07"},
      {{15583}, "rxzk"},  // "CocK" before the blocklist
      {{UINT64_MAX}, "eIkvoXH40Lmd"},
  };
  for (const Case& c : cases) EXPECT_EQ(sqids_encode(c.numbers), c.id) << describe(c.numbers);
  EXPECT_EQ(sqids_encode({}), "");
}

TEST(Sqids, MatchesFixture) {
  const std::vector<std::string> lines = fixture_lines("sqids_vectors.txt");
  for (const std::string& line : lines) {
    std::istringstream fields(line);
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;) tokens.push_back(token);
    // A line needs at least one number and an id. Stopping here also keeps tokens.back() from
    // being called on an empty vector.
    ASSERT_GE(tokens.size(), 2u) << line;
    std::vector<uint64_t> numbers;
    // The last token is the expected id, so a line "1 2 3 86Rf07" yields the numbers 1, 2, 3.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) numbers.push_back(std::stoull(tokens[i]));
    EXPECT_EQ(sqids_encode(numbers), tokens.back()) << line;
  }
  // Without this floor, an empty or truncated fixture would pass, since the loop would have little
  // or nothing to compare.
  EXPECT_GE(lines.size(), 450u);
}

// The blocklist rules, each with a word list of its own; expected ids from the package with the
// same lists.
TEST(Sqids, BlocklistRules) {
  struct Rule {
    const char* what;
    // The views point at string literals, which outlive the table.
    std::vector<std::string_view> words;
    uint64_t number;
    const char* id;
  };
  const uint64_t digits_at_both_ends = 1000001202;  // "4aoi8z2" unblocked
  const uint64_t letters_only = 9223372036854775807;  // "AqkYhRmbHpEX" unblocked
  // Number 100 gives "86U" in some case first, then "sec", then "ARz", so blocking the first two
  // must yield the third.
  const std::vector<Rule> rules = {
      {"a three-character id equal to a word, in any case", {"86U"}, 100, "sec"},
      {"the next offset until the id is free", {"86u", "SEC"}, 100, "ARz"},
      {"a word with a digit at the start", {"4aOI"}, digits_at_both_ends, "dJxlsNu"},
      {"a word with a digit at the end", {"I8Z2"}, digits_at_both_ends, "dJxlsNu"},
      {"a word with a digit, the whole id", {"4aoi8z2"}, digits_at_both_ends, "dJxlsNu"},
      {"a word with a digit only inside", {"oi8z", "aoi8"}, digits_at_both_ends, "4aoi8z2"},
      {"three-character words inside longer ids, shorter words",
       {"aoi", "8z2", "oi"}, digits_at_both_ends, "4aoi8z2"},
      {"a letters-only word anywhere, in any case", {"qkyh"}, letters_only, "Qnp2E8vXgLYV"},
      {"a letters-only word at the start", {"AqkY"}, letters_only, "Qnp2E8vXgLYV"},
  };
  for (const Rule& rule : rules) {
    const uint64_t numbers[] = {rule.number};
    EXPECT_EQ(SqidsEncoder(rule.words).encode(numbers), rule.id) << rule.what;
  }
}

// Blocking each id in turn walks through all 62 offsets; when every one is blocked, encoding
// stops with a fault instead of looping.
TEST(Sqids, EveryOffsetBlockedIsAFault) {
  const uint64_t numbers[] = {100};
  std::vector<std::string> blocked;
  for (int i = 0; i < 62; ++i) {
    // Rebuilt each round because push_back may reallocate and move the strings these views point
    // into.
    const std::vector<std::string_view> words(blocked.begin(), blocked.end());
    blocked.push_back(SqidsEncoder(words).encode(numbers));
  }
  EXPECT_EQ((std::vector<std::string>(blocked.begin(), blocked.begin() + 4)),
            (std::vector<std::string>{"86u", "sec", "ARz", "Q8N"}));
  // 62 distinct ids show that no round returned one already blocked.
  EXPECT_EQ(std::set<std::string>(blocked.begin(), blocked.end()).size(), 62u);
  const std::vector<std::string_view> words(blocked.begin(), blocked.end());
  EXPECT_THROW(SqidsEncoder(words).encode(numbers), tessaro_error::Fault);
}

}  // namespace
}  // namespace tessaro_util
