// Counting and cutting UTF-8 texts by scalar values.
#include "types/unicode.hpp"

#include <gtest/gtest.h>

namespace {

using tessaro_types::code_point_count;
using tessaro_types::code_point_prefix;
using tessaro_types::display_width;

TEST(Unicode, CountAndCutByScalarValues) {
  EXPECT_EQ(code_point_count(""), 0u);
  EXPECT_EQ(code_point_count("abc"), 3u);
  EXPECT_EQ(code_point_count("éü€😀"), 4u);
  EXPECT_EQ(code_point_prefix("éü€😀", 3), "éü€");
  EXPECT_EQ(code_point_prefix("éü€😀", 10), "éü€😀");
  EXPECT_EQ(code_point_prefix("abc", 0), "");
  // A malformed sequence counts as one, as first_code_point reads it; a truncated one at the end
  // is never cut into.
  EXPECT_EQ(code_point_count("a\xff" "b"), 3u);
  EXPECT_EQ(code_point_count("a\xe2\x82"), 2u);
  EXPECT_EQ(code_point_prefix("a\xe2\x82", 2), "a\xe2\x82");
  EXPECT_EQ(code_point_prefix("a\xe2\x82", 1), "a");
}

// Widths per scalar value, with no sequence rules: the marks of the pass texts, wide and
// zero-width characters, and a malformed byte read as U+FFFD.
TEST(Unicode, DisplayWidthSumsTheWidthOfEachScalarValue) {
  const struct {
    const char* text;
    std::size_t width;
  } cases[] = {
      {"", 0},
      {"abc ", 4},
      {"\u2699", 1},            // gear
      {"\u2714", 1},            // heavy check mark
      {"\uFE0F", 0},            // variation selector 16
      {"\u2754", 2},            // white question mark ornament
      {"\u274C", 2},            // cross mark
      {"\U0001F50E", 2},        // magnifying glass
      {"\U0001F6E2\uFE0F", 1},  // oil drum: text presentation, the selector adds nothing
      {"\u2699\uFE0F a", 3},     // a sequence is not widened
      {"\u4E2D\u6587", 4},       // East Asian wide
      {"e\u0301", 1},            // combining acute accent
      {"\u2500\u2510\u2514\u251C", 4},
      {"\t", 0},
      {"a\xff", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

}  // namespace
