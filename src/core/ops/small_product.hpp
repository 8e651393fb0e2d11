// SmallProduct: a number times one variable, or times two distinct variables, as `c * x`, `x * y`
// and `c * x * y` make them, held without term stores. Sums of such products read them directly;
// anything else reads the expression they stand for, which is the one the general operators make,
// to the bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/ops/arithmetic.hpp"
#include "core/ops/products.hpp"
#include "core/term/nan_sum.hpp"
#include "core/var_ref.hpp"

namespace tessaro_core {

class SmallProduct {
 public:
  // `c * x` (or `x * c`): the offset 0.0 * c and, unless c is zero, the term x with 1.0 * c.
  // VariableNotExisting for a removed variable. Inline, as `times`, `check_same_env` and
  // `VarRef::check_living`: together 24 instructions per term of quicksum of products, 37 of `+=`.
  static SmallProduct times_number(const VarRef& x, double c) {
    x.check_living();
    // Scaling the expression of x alone: its offset and its term times c, a zero factor dropping
    // the term.
    SmallProduct p(x.env(), 0.0 * c);
    if (c != 0.0) {
      // 1.0 * c, which gives a signalling NaN back quiet; the compiler folds the product to c.
      p.bias_ = std::isnan(c) ? term::quiet(c) : c;
      p.ids_[0] = x.id();
      p.count_ = 1;
    }
    return p;
  }
  // `x * y` when it is the plain quadratic term of two distinct live variables of one environment
  // without inverted partners; none otherwise (the general product decides, and reports).
  static std::optional<SmallProduct> of_pair(const VarRef& x, const VarRef& y);
  // `*this * y` when that is such a quadratic term (from a linear term with a zero offset); none
  // otherwise. Inline: see `times_number`.
  std::optional<SmallProduct> times(const VarRef& y) const {
    // The general product adds the offset times y as a linear term (nothing for a zero) and the
    // term times y as the pair's term; its own offset stays 0.0.
    if (count_ != 1 || offset_ != 0.0 || !env_.same(y.env())) return std::nullopt;
    if (!ops::plain_pairs(env_.summary(), y.id(), ids())) return std::nullopt;
    SmallProduct p(env_, 0.0);
    p.bias_ = bias_;
    p.ids_[0] = std::min(ids_[0], y.id());
    p.ids_[1] = std::max(ids_[0], y.id());
    p.count_ = 2;
    return p;
  }

  // The expression it stands for.
  Expression expression() const;
  // `e += *this`, or `e -= *this` when `subtract`, as those operators add the expression:
  // DifferentEnvironments, with nothing changed, unless both are on one environment.
  void add_to(Expression& e, bool subtract) const {
    check_same_env(e.env(), env_);
    add_term(e, subtract ? negated(bias_) : bias_);  // the step that may fail, first
    e.add_offset_of(subtract ? negated(offset_) : offset_);
  }

  const ArcEnv& env() const noexcept { return env_; }
  double offset() const noexcept { return offset_; }
  // No id (a constant), one (a linear term) or two ascending (a quadratic term).
  std::span<const VarId> ids() const noexcept { return {ids_, count_}; }
  // The term's bias, never zero (NaN may be) when there is a term.
  double bias() const noexcept { return bias_; }

 private:
  SmallProduct(ArcEnv env, double offset) noexcept : env_(std::move(env)), offset_(offset) {}
  // With a bias that is not zero, adding the term one entry at a time makes the store that adding
  // a store of that one entry makes.
  void add_term(Expression& e, double bias) const {
    if (count_ == 1) {
      e.add_linear(ids_[0], bias);
    } else if (count_ == 2) {
      e.add_quadratic(ids_[0], ids_[1], bias);
    }
  }
  // -value, kept apart from the sum it goes into: folded into that sum as a subtraction, it would
  // keep a NaN's sign, which the general operators flip before they add.
  static double negated(double value) noexcept {
    value = -value;
    asm("" : "+m"(value));
    return value;
  }

  ArcEnv env_;
  double offset_;
  double bias_ = 0.0;
  VarId ids_[2] = {0, 0};
  std::uint32_t count_ = 0;
};

}  // namespace tessaro_core
