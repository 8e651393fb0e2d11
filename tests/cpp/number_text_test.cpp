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

// Fixed and scientific notation with a given number of decimals, against Python's
// format(x, '.{p}f') and format(x, '.{p}e') (exponent rewritten); whole numbers in scientific
// notation with all their digits.
TEST(NumberText, GivenDecimals) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Given {
    double x;
    std::size_t decimals;
    std::string fixed;
    std::string scientific;
  };
  const Given cases[] = {
      {3.14159, 3, "3.142", "3.142e0"},
      {-0.3, 0, "-0", "-3e-1"},
      {2.5, 0, "2", "2e0"},
      {0.125, 2, "0.12", "1.25e-1"},
      {123456.7, 1, "123456.7", "1.2e5"},
      {1e22, 0, "1" + zeros(22), "1e22"},
      {-1.5e-300, 1, "-0.0", "-1.5e-300"},
      {0.0, 2, "0.00", "0.00e0"},
      {nan, 3, "NaN", "NaN"},
      {-nan, 3, "NaN", "NaN"},
      {-inf, 1, "-inf", "-inf"},
  };
  for (const Given& c : cases) {
    SCOPED_TRACE(c.fixed);
    std::string fixed = "a", scientific = "b";
    tessaro_types::append_fixed_decimals(fixed, c.x, c.decimals);
    tessaro_types::append_scientific(scientific, c.x, c.decimals);
    EXPECT_EQ(fixed, "a" + c.fixed);
    EXPECT_EQ(scientific, "b" + c.scientific);
  }
  std::string whole;
  tessaro_types::append_integer_scientific(whole, 18446744073709551615u, false);
  whole += ' ';
  tessaro_types::append_integer_scientific(whole, 1200, true);
  whole += ' ';
  tessaro_types::append_integer_scientific(whole, 7, false);
  EXPECT_EQ(whole, "1.8446744073709551615e19 -1.2e3 7e0");
}

TEST(NumberText, MpsForm) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    double x;
    std::string text;
  } cases[] = {
      {3.0, "3.0"},
      {-2.0, "-2.0"},
      {1e6, "1000000.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.5, "0.5"},
      {-1.25, "-1.25"},
      {1.5e-7, "0.00000015"},
      {0.1, "0.1"},
      // Below 2^-52 in size yet not zero: written as it is, not as "0.0".
      {1e-20, "0.00000000000000000001"},
      {-0x1p-60, "-0.0000000000000000008673617379884035"},
      {0x1p53 - 1, "9007199254740991.0"},
      {0x1p53 + 2, "9007199254740994.0"},
      {1e-30, "0.000000000000000000000000000001"},
      {1e-31, "0.0000000000000000000000000000001"},
      {1e23, "99999999999999991611392.0"},
      {nan, "NaN"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tessaro_types::number_text(tessaro_types::write_mps, c.x), c.text) << c.text;
  }
}

// Whole numbers and short decimals on either side of each power of ten, against the integer's own
// text.
TEST(NumberText, DigitsAtEveryPowerOfTen) {
  std::uint64_t power = 1;
  for (int k = 0; k <= 16; ++k, power *= 10) {
    for (const std::uint64_t n : {power - 1, power, power + 1, 2 * power - 1}) {
      if (n == 0 || n > (std::uint64_t{1} << 53)) continue;
      const double x = static_cast<double>(n);
      EXPECT_EQ(plain_text(x), std::to_string(n));
      EXPECT_EQ(plain_text(-x), "-" + std::to_string(n));
      EXPECT_EQ(tessaro_types::number_text(tessaro_types::write_mps, x), std::to_string(n) + ".0");
      if (n < 1000000000000000) {  // n / 100 is read as the nearest double to it
        const std::string digits = std::to_string(n);
        std::string decimal = digits.size() > 2 ? digits.substr(0, digits.size() - 2) : "0";
        decimal += "." + std::string(digits.size() < 2 ? 1 : 0, '0') + digits.substr(digits.size() < 2 ? 0 : digits.size() - 2);
        while (decimal.back() == '0') decimal.pop_back();
        if (decimal.back() == '.') decimal.pop_back();
        EXPECT_EQ(plain_text(static_cast<double>(n) / 100.0), decimal) << n;
      }
    }
  }
}

// Every form writes its text within kNumberTextMost characters, the longest texts too, and the
// appending forms append what it wrote.
TEST(NumberText, FormsStayWithinTheirRoom) {
  constexpr std::size_t kMost = tessaro_types::kNumberTextMost;
  for (const tessaro_types::NumberForm form :
       {tessaro_types::write_plain, tessaro_types::write_debug, tessaro_types::write_mps}) {
    for (const double x : {-5e-324, 5e-324, -std::numeric_limits<double>::max(), -0x1p-1074 * 3, -1e-300, 0.1,
                           -123.456, -0x1p53 - 2, 1e23, -0.0, std::numeric_limits<double>::quiet_NaN()}) {
      std::string buffer(kMost + 32, '#');
      char* end = form(buffer.data(), x);
      EXPECT_LE(end - buffer.data(), static_cast<std::ptrdiff_t>(kMost));
      EXPECT_EQ(buffer.substr(kMost), std::string(32, '#'));
      std::string appended = "a";
      tessaro_types::append_number(appended, form, x);
      EXPECT_EQ(appended, "a" + std::string(buffer.data(), end));
    }
  }
}

}  // namespace
