// Counting and cutting UTF-8 texts by scalar values.
#include "types/unicode.hpp"

#include <gtest/gtest.h>

namespace {

using tessaro_types::code_point_count;
using tessaro_types::code_point_prefix;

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

}  // namespace
