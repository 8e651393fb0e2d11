// SmallProduct: a number times one variable, or times two distinct variables, as `c * x`, `x * y`
// and `c * x * y` make them, held without term stores. Sums of such products read them directly;
// anything else reads the expression they stand for, which is the one the general operators make,
// to the bit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/var_ref.hpp"

namespace tessaro_core {

class SmallProduct {
 public:
  // `c * x` (or `x * c`): the offset 0.0 * c and, unless c is zero, the term x with 1.0 * c.
  // VariableNotExisting for a removed variable.
  static SmallProduct times_number(const VarRef& x, double c);
  // `x * y` when it is the plain quadratic term of two distinct live variables of one environment
  // without inverted partners; none otherwise (the general product decides, and reports).
  static std::optional<SmallProduct> of_pair(const VarRef& x, const VarRef& y);
  // `*this * y` when that is such a quadratic term (from a linear term with a zero offset); none
  // otherwise.
  std::optional<SmallProduct> times(const VarRef& y) const;

  // The expression it stands for.
  Expression expression() const;
  // `e += *this`, or `e -= *this` when `subtract`, as those operators add the expression:
  // DifferentEnvironments, with nothing changed, unless both are on one environment.
  void add_to(Expression& e, bool subtract) const;

  const ArcEnv& env() const noexcept { return env_; }
  double offset() const noexcept { return offset_; }
  // No id (a constant), one (a linear term) or two ascending (a quadratic term).
  std::span<const VarId> ids() const noexcept { return {ids_, count_}; }
  // The term's bias, never zero (NaN may be) when there is a term.
  double bias() const noexcept { return bias_; }

 private:
  SmallProduct(ArcEnv env, double offset) noexcept : env_(std::move(env)), offset_(offset) {}
  void add_term(Expression& e, double bias) const;

  ArcEnv env_;
  double offset_;
  double bias_ = 0.0;
  VarId ids_[2] = {0, 0};
  std::uint32_t count_ = 0;
};

}  // namespace tessaro_core
