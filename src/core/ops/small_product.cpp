#include "core/ops/small_product.hpp"

#include <algorithm>
#include <cmath>

#include "core/ops/arithmetic.hpp"
#include "core/ops/products.hpp"
#include "core/term/nan_sum.hpp"

namespace tessaro_core {

SmallProduct SmallProduct::times_number(const VarRef& x, double c) {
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

std::optional<SmallProduct> SmallProduct::of_pair(const VarRef& x, const VarRef& y) {
  const VarId other[1] = {x.id()};
  if (!x.env().same(y.env()) || !ops::plain_pairs(x.env().summary(), y.id(), other)) return std::nullopt;
  SmallProduct p(x.env(), 0.0);
  p.bias_ = 1.0;
  p.ids_[0] = std::min(x.id(), y.id());
  p.ids_[1] = std::max(x.id(), y.id());
  p.count_ = 2;
  return p;
}

std::optional<SmallProduct> SmallProduct::times(const VarRef& y) const {
  // The general product adds the offset times y as a linear term (nothing for a zero) and the term
  // times y as the pair's term; its own offset stays 0.0.
  if (count_ != 1 || offset_ != 0.0 || !env_.same(y.env())) return std::nullopt;
  if (!ops::plain_pairs(env_.summary(), y.id(), ids())) return std::nullopt;
  SmallProduct p(env_, 0.0);
  p.bias_ = bias_;
  p.ids_[0] = std::min(ids_[0], y.id());
  p.ids_[1] = std::max(ids_[0], y.id());
  p.count_ = 2;
  return p;
}

Expression SmallProduct::expression() const {
  Expression e(env_);
  e.set_offset(offset_);
  add_term(e, bias_);
  return e;
}

}  // namespace tessaro_core
