// Substitution of a variable by an expression, and separation of an expression by variables.
#include <algorithm>
#include <unordered_set>

#include "core/expression.hpp"
#include "core/ops/arithmetic.hpp"

namespace tessaro_core {

using term::OneVarTerm;
using term::TwoVarTerm;

namespace {

// Every term of `e` into `result`: copied where it holds no replaced variable, else multiplied out
// with the replacements (`replacement_of(id)`, null for a variable that stays).
template <class ReplacementOf>
void substitute_terms(const Expression& e, Expression& result, ReplacementOf replacement_of) {
  const ArcEnv& env = e.env();
  e.for_each_item([&](const TermView& term) {
    const double b = term.bias;
    switch (term.ids.size()) {
      case 0:
        result.add_offset_of(b);
        break;
      case 1:
        if (const Expression* p = replacement_of(term.ids[0])) {
          // The replacement is scaled as a whole, its constant too: 3x with x := 2y + 1 adds 6y +
          // 3.
          result += *p * b;
        } else {
          result.add_linear(term.ids[0], b);
        }
        break;
      case 2: {
        const VarId i = term.ids[0], j = term.ids[1];
        const Expression* pi = replacement_of(i);
        const Expression* pj = replacement_of(j);
        if (pi == nullptr && pj == nullptr) {
          result.add_quadratic(i, j, b);
          break;
        }
        // A copy, because the product is built in place and the replacement may be needed again
        // for later terms. When i and j are the same replaced variable, both pointers are equal
        // and the replacement is squared.
        Expression product = pi != nullptr ? *pi : *pj;
        if (pi != nullptr && pj != nullptr) {
          product *= *pj;
        } else {
          product *= VarRef(env, pi != nullptr ? j : i);
        }
        // The bias comes last here, whereas the higher-order case starts from it; moving it can
        // change the rounding of the coefficients.
        product *= b;
        result += std::move(product);
        break;
      }
      default: {
        if (std::none_of(term.ids.begin(), term.ids.end(), [&](VarId id) { return replacement_of(id) != nullptr; })) {
          result.add_higher_order(term.ids, b);
          break;
        }
        Expression product(env);
        // Adding 0.0 turns a bias of -0.0 into 0.0 and leaves other numbers as they are.
        product.set_offset(b + 0.0);
        // Multiplies factor by factor from the constant: 2xyz with x := w + 1 goes 2, 2w + 2, 2wy
        // + 2y, 2wyz + 2yz.
        for (VarId id : term.ids) {
          if (const Expression* p = replacement_of(id)) {
            product *= *p;
          } else {
            product *= VarRef(env, id);
          }
        }
        result += std::move(product);
        break;
      }
    }
    return true;
  });
}

}  // namespace

// Replaces in one pass over the original terms, so a replacement may hold the variable itself: 2x
// with x := x + 1 gives 2x + 2.
Expression Expression::substitute(const VarRef& var, const Expression& replacement) const {
  check_same_env(env_, var.env());
  check_same_env(env_, replacement.env_);
  var.check_living();
  Expression result(env_);
  const VarId v = var.id();
  const Expression* p = &replacement;
  substitute_terms(*this, result, [v, p](VarId id) { return id == v ? p : nullptr; });
  result.settle();
  return result;
}

// Replacements are not substituted into one another: with x := y and y := x, 2x + 3y becomes 2y +
// 3x. When a variable is listed twice, the first pair wins.
Expression Expression::substitute_at_once(std::span<const std::pair<VarRef, Expression>> pairs) const {
  if (pairs.size() == 1) return substitute(pairs[0].first, pairs[0].second);
  for (const auto& [var, replacement] : pairs) {
    check_same_env(env_, var.env());
    check_same_env(env_, replacement.env_);
    var.check_living();
  }
  Expression result(env_);
  substitute_terms(*this, result, [&](VarId id) -> const Expression* {
    for (const auto& [var, replacement] : pairs) {
      if (var.id() == id) return &replacement;
    }
    return nullptr;
  });
  result.settle();
  return result;
}

// Splits into the terms with at least one listed variable, and the rest: xy + 2y + 5 by x gives xy
// and 2y + 5. Zero entries go to neither part.
std::pair<Expression, Expression> Expression::separate(std::span<const VarRef> vars) const {
  for (const VarRef& var : vars) check_same_env(env_, var.env());
  // A separate loop, so that a foreign environment is reported before a removed variable, wherever
  // they stand in the list.
  for (const VarRef& var : vars) var.check_living();
  std::unordered_set<VarId> listed;
  for (const VarRef& var : vars) listed.insert(var.id());
  const auto touches = [&](std::span<const VarId> ids) {
    for (VarId id : ids) {
      if (listed.count(id)) return true;
    }
    return false;
  };

  std::pair<Expression, Expression> parts{Expression(env_), Expression(env_)};
  Expression& touching = parts.first;
  Expression& rest = parts.second;
  // The constant holds no variable, so it belongs to the rest.
  rest.offset_ = offset_;
  const Stores& s = stores();
  for (const OneVarTerm& t : s.linear.terms()) {
    if (t.bias == 0.0) continue;
    (listed.count(t.idx) ? touching : rest).add_linear(t.idx, t.bias);
  }
  if (s.quadratic) {
    for (const TwoVarTerm& row : s.quadratic->rows()) {
      for (const OneVarTerm& col : row.neighborhood.terms()) {
        if (col.bias == 0.0) continue;
        Expression& target = listed.count(row.idx) || listed.count(col.idx) ? touching : rest;
        target.add_quadratic(row.idx, col.idx, col.bias);
      }
    }
  }
  if (s.higher_order) {
    for (const auto& [key, bias] : *s.higher_order) {
      if (bias == 0.0) continue;
      Expression& target = touches(key) ? touching : rest;
      std::optional<term::HigherOrder>& store = target.stores_mut().higher_order;
      // Created on the first term that lands here, so a part without higher-order terms gets no
      // store from this loop.
      if (!store) store.emplace();
      // The key comes from a store of the same kind and is already in order, so it is used as it
      // stands.
      double& entry = store->slot_sorted(key);
      entry = term::sum_of(entry, bias);
    }
  }
  parts.first.settle();
  parts.second.settle();
  return parts;
}

Expression Expression::from_var(const VarRef& x) {
  x.check_living();
  Expression e(x.env());
  e.add_linear(x.id(), 1.0);
  return e;
}

}  // namespace tessaro_core
