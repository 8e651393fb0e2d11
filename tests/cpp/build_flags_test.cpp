// The build must not fuse multiply and add: the rounding of every sum is part of the behaviour.
#include <gtest/gtest.h>

#include <cmath>

namespace {

[[gnu::noinline]] double multiply_add(double a, double b, double c) { return a * b + c; }

TEST(BuildFlags, MultiplyAndAddRoundSeparately) {
  // a*a is 1 + 2^-26 + 2^-54 exactly; rounded first it loses the last term, so the sum is 0 when
  // the product is rounded and 2^-54 when it is fused.
  const double a = 1.0 + std::ldexp(1.0, -27);
  const double c = -(1.0 + std::ldexp(1.0, -26));
  EXPECT_EQ(multiply_add(a, a, c), 0.0);
  EXPECT_EQ(std::fma(a, a, c), std::ldexp(1.0, -54));
}

}  // namespace
