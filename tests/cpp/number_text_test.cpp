// Plain and debug texts of doubles at the edges of their layouts. The expected texts are those of
// Python: format(Decimal(repr(x)), 'f') without a trailing ".0" (plain), and repr(x) with the
// exponent written without "+" and leading zeros (debug). Random values are checked against
// Python itself by tests/python/test_number_text.py.
#include "types/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using tessaro_types::append_debug;
using tessaro_types::append_plain;
using tessaro_types::debug_text;
using tessaro_types::plain_text;

std::string zeros(std::size_t n) { return std::string(n, '0'); }

struct Case {
  double x;
  std::string plain;
  std::string debug;
};

TEST(NumberText, EdgeValues) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {0.0, "0", "0.0"},
      {-0.0, "-0", "-0.0"},
      {1.0, "1", "1.0"},
      {0.5, "0.5", "0.5"},
      {0.1, "0.1", "0.1"},
      {123.5, "123.5", "123.5"},
      {1e-7, "0.0000001", "1e-7"},
      {-1.5e-7, "-0.00000015", "-1.5e-7"},
      {1e20, "1" + zeros(20), "1e20"},
      // The nearest double to 1e23 is 99999999999999991611392; its shortest digits are "1".
      {1e23, "1" + zeros(23), "1e23"},
      {-2.5e100, "-25" + zeros(99), "-2.5e100"},
      // Where the debug form switches between fixed and exponent notation.
      {1e-4, "0.0001", "0.0001"},
      {std::nextafter(1e-4, 0.0), "0.00009999999999999999", "9.999999999999999e-5"},
      {1e16, "1" + zeros(16), "1e16"},
      {std::nextafter(1e16, 0.0), "9999999999999998", "9999999999999998.0"},
      {-1000.0, "-1000", "-1000.0"},
      {9007199254740991.0, "9007199254740991", "9007199254740991.0"},
      {9007199254740992.0, "9007199254740992", "9007199254740992.0"},
      {9007199254740994.0, "9007199254740994", "9007199254740994.0"},
      // The longest texts: the smallest subnormal and the largest double.
      {5e-324, "0." + zeros(323) + "5", "5e-324"},
      {std::numeric_limits<double>::max(), "17976931348623157" + zeros(292), "1.7976931348623157e308"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
      {nan, "NaN", "NaN"},
      {std::copysign(nan, -1.0), "NaN", "NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(plain_text(c.x), c.plain);
    EXPECT_EQ(debug_text(c.x), c.debug);
  }
}

TEST(NumberText, AppendKeepsWhatIsThere) {
  // Long enough that the string has left its inline buffer before the texts are added.
  std::string out = "coefficients of the first row: ";
  append_plain(out, 2.0);
  out += ' ';
  append_debug(out, 2.0);
  out += ' ';
  append_plain(out, -5e-324);
  EXPECT_EQ(out, "coefficients of the first row: 2 2.0 -0." + zeros(323) + "5");
}

}  // namespace
