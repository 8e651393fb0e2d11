#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/exact_sum.hpp"

namespace {

using tessaro_core::ExactSum;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

double sum_of(const std::vector<double>& terms) {
  ExactSum sum;
  for (double t : terms) sum.add(t);
  EXPECT_FALSE(sum.overflowed());
  return sum.value();
}

// The expected values are Python's math.fsum of the same terms.
TEST(ExactSum, CorrectlyRounded) {
  const double half_ulp = std::ldexp(1.0, -53), below = std::ldexp(1.0, -106);
  struct Case {
    std::vector<double> terms;
    double fsum;
  };
  const std::vector<Case> cases = {
      {{}, 0.0},
      {{1.0, 1e100, 1.0, -1e100}, 2.0},
      {std::vector<double>(10, 0.1), 1.0},
      {{0.1, 0.2, 0.3, -0.6}, 2.7755575615628914e-17},
      // A tie between two floats, broken by a partial below it: half-even alone would round down.
      {{1.0, half_ulp, below}, 1.0000000000000002},
      {{1.0, -half_ulp, -below}, 0.9999999999999999},
      {{1.0, half_ulp}, 1.0},
      {{9007199254740992.0, 1.0, std::ldexp(1.0, -60)}, 9007199254740994.0},
      {{1e16, 1.0, 1e-16}, 1.0000000000000002e+16},
      {{std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 5e-324}, 5e-324},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sum_of(c.terms), c.fsum);
    std::vector<double> reversed(c.terms.rbegin(), c.terms.rend());
    EXPECT_EQ(sum_of(reversed), c.fsum);
  }
  EXPECT_FALSE(std::signbit(sum_of({-0.0})));
}

TEST(ExactSum, Products) {
  ExactSum sum;
  // 0.1 · 3 is 0.30000000000000004 rounded; with its error the sum with -0.3 is the exact rest.
  sum.add_product(0.1, 3.0);
  sum.add(-0.30000000000000004);
  EXPECT_EQ(sum.value(), -2.7755575615628914e-17);
  ExactSum big;
  big.add_product(1e300, 1e10);
  EXPECT_TRUE(big.overflowed());
}

TEST(ExactSum, SpecialTermsAndOverflow) {
  const auto special = [](std::vector<double> terms) {
    ExactSum sum;
    for (double t : terms) sum.add(t);
    EXPECT_TRUE(sum.has_special());
    return sum.value();
  };
  EXPECT_EQ(special({1.0, -kInf, 1e308, 1e308}), -kInf);  // an overflow beside an infinity: the infinity
  EXPECT_EQ(special({kInf, 2.0}), kInf);
  EXPECT_TRUE(std::isnan(special({kInf, 1.0, -kInf})));
  EXPECT_TRUE(std::isnan(special({kNan, kInf})));

  ExactSum sum;
  for (double t : {1e308, 1e308, -1e308}) sum.add(t);
  EXPECT_TRUE(sum.overflowed() && !sum.has_special());  // math.fsum raises OverflowError here
}

}  // namespace
