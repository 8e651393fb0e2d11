// Sums and products of biases and offsets that keep a fixed NaN where two meet.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace tessaro_core::term {

// `value` with the quiet bit set, as an operation gives back a NaN operand.
inline double quiet(double value) noexcept {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) | (std::uint64_t{1} << 51));
}

// `first + second`; where both are NaN, `second` (made quiet). Which NaN the machine's addition
// keeps when both operands are NaN is fixed by the order of the instruction's operands, which the
// compiler picks as it likes (the operation commutes): this fixes it, the same in every build. The
// stores add a bias as `existing + added` (the added NaN kept), but for a sum of two higher-order
// stores, which keeps each entry's own NaN (`added + existing`); an expression's offset the offset
// of another expression as `added + existing` (its own kept) and a number as `existing + added`.
// A substitution adds the expression's offset to what its terms made: Expression::substitute as
// `added + existing`, the substitution of several variables at once as `existing + added`.
inline double sum_of(double first, double second) noexcept {
  const double sum = first + second;
  if (std::isnan(sum) && std::isnan(first) && std::isnan(second)) [[unlikely]] return quiet(second);
  return sum;
}

// `kept * other`; where both are NaN, `kept` (made quiet). A product of an expression's offset
// and a number keeps the offset's NaN, a product of two stored biases the second factor's; a
// scaled linear or quadratic bias keeps its own NaN, a scaled higher-order one the factor's.
inline double product_keeping(double kept, double other) noexcept {
  const double product = kept * other;
  if (std::isnan(product) && std::isnan(kept) && std::isnan(other)) [[unlikely]] return quiet(kept);
  return product;
}

}  // namespace tessaro_core::term
