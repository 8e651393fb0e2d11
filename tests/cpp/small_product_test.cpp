/*
 * Checks SmallProduct against the expressions that the ordinary operators build, comparing dumps
 * of both. The first test runs a set of awkward coefficients through times_number, times and
 * add_to, then tries of_pair in both orders. The second covers the cases where no small product is
 * made, or where adding one raises an error.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "core/ops/small_product.hpp"
#include "error_of.hpp"
#include "expression_bits.hpp"

namespace {

using namespace tessaro_core;

// Both zeros, the smallest subnormal, both infinities and two NaNs; the last is built from its
// bits because it carries a sign and a payload.
std::vector<double> numbers() {
  const double inf = std::numeric_limits<double>::infinity();
  return {0.0, -0.0, 1.0, -2.5, 1e300, 5e-324, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
          std::bit_cast<double>(std::uint64_t{0xFFF8000000000123})};
}

// A small product stands for the expression the general operators make, and adds as that one adds.
TEST(SmallProduct, IsTheGeneralProductToTheBit) {
  ArcEnv env;
  const VarRef x = env.insert("x", Vtype::Real, std::nullopt);
  const VarRef y = env.insert("y", Vtype::Integer, std::nullopt);
  const VarRef b = env.insert("b", Vtype::Binary, std::nullopt);
  for (double c : numbers()) {
    // Traced as bits, since printed numbers would not tell the two NaNs apart.
    SCOPED_TRACE(std::bit_cast<std::uint64_t>(c));
    const SmallProduct cx = SmallProduct::times_number(x, c);
    EXPECT_EQ(dump(cx.expression()), dump(c * x));
    const std::optional<SmallProduct> cxy = cx.times(y);
    // 0.0 * c is NaN for an infinite or NaN c, so a second variable is accepted only when c is
    // finite and nonzero.
    ASSERT_EQ(cxy.has_value(), c != 0.0 && !std::isnan(0.0 * c));
    if (cxy) {
      EXPECT_EQ(dump(cxy->expression()), dump((c * x) * y));
    }
    EXPECT_FALSE(cx.times(x));  // a square follows the type's rule
    for (const SmallProduct* product : {&cx, cxy ? &*cxy : nullptr}) {
      if (product == nullptr) continue;
      for (bool subtract : {false, true}) {
        Expression empty(env);
        // Already holds x, so adding cx must merge coefficients: with c = -2.5, adding gives 2.0 -
        // 2.5 = -0.5 and subtracting gives 4.5. The x * y term is new beside x * b.
        Expression held = 2.0 * x - x * b + 0.5;
        Expression want_empty = empty;
        Expression want_held = held;
        if (subtract) {
          want_empty -= product->expression();
          want_held -= product->expression();
        } else {
          want_empty += product->expression();
          want_held += product->expression();
        }
        product->add_to(empty, subtract);
        product->add_to(held, subtract);
        EXPECT_EQ(dump(empty), dump(want_empty));
        EXPECT_EQ(dump(held), dump(want_held));
      }
    }
  }
  ASSERT_TRUE(SmallProduct::of_pair(y, b));
  EXPECT_EQ(dump(SmallProduct::of_pair(y, b)->expression()), dump(y * b));
  EXPECT_EQ(dump(SmallProduct::of_pair(b, y)->expression()), dump(b * y));
  EXPECT_FALSE(SmallProduct::of_pair(b, b));
}

TEST(SmallProduct, LeavesOtherEnvironmentsAndPartnersToTheGeneralProduct) {
  ArcEnv env;
  ArcEnv other;
  const VarRef x = env.insert("x", Vtype::Real, std::nullopt);
  const VarRef b = env.insert("b", Vtype::Binary, std::nullopt);
  const VarRef z = other.insert("z", Vtype::Real, std::nullopt);
  const SmallProduct cx = SmallProduct::times_number(x, 3.0);
  EXPECT_FALSE(cx.times(z));
  EXPECT_FALSE(SmallProduct::of_pair(x, z));
  Expression elsewhere(other);
  EXPECT_EQ(error_of([&] { cx.add_to(elsewhere, false); }), "different environments encountered");
  // The refused addition must leave its target like a fresh expression.
  EXPECT_EQ(dump(elsewhere), dump(Expression(other)));
  ~b;  // once a partner exists, products go through the rules
  EXPECT_FALSE(cx.times(b));
  EXPECT_FALSE(SmallProduct::of_pair(x, b));
  const VarRef gone = env.insert("gone", Vtype::Real, std::nullopt);
  env.remove(gone);
  // The 3 fits a count from zero in which x, b and the partner made by ~b come before gone.
  EXPECT_EQ(error_of([&] { SmallProduct::times_number(gone, 2.0); }), "variable does not exist: 3");
}

}  // namespace
