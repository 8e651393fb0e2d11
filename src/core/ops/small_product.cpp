/*
 * Holds a two-variable product as sorted ids and a bias when its quadratic term is certain, and
 * builds the full expression on request.
 */
#include "core/ops/small_product.hpp"

#include <algorithm>

namespace tessaro_core {

std::optional<SmallProduct> SmallProduct::of_pair(const VarRef& x, const VarRef& y) {
  const VarId other[1] = {x.id()};
  if (!x.env().same(y.env()) || !ops::plain_pairs(x.env().summary(), y.id(), other)) return std::nullopt;
  SmallProduct p(x.env(), 0.0);
  p.bias_ = 1.0;
  // Ascending order, so x * y and y * x match.
  p.ids_[0] = std::min(x.id(), y.id());
  p.ids_[1] = std::max(x.id(), y.id());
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
