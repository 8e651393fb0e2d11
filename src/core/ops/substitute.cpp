// Substitution of a variable by an expression, and separation of an expression by variables.
#include <unordered_set>

#include "core/expression.hpp"
#include "core/ops/arithmetic.hpp"

namespace tessaro_core {

using term::OneVarTerm;
using term::TwoVarTerm;

Expression Expression::substitute(const VarRef& var, const Expression& replacement) const {
  check_same_env(env_, var.env());
  check_same_env(env_, replacement.env_);
  var.check_living();
  const VarId v = var.id();
  Expression result(env_);
  for_each_item([&](const TermView& term) {
    const double b = term.bias;
    switch (term.ids.size()) {
      case 0:
        result.add_offset_of(b);
        break;
      case 1:
        if (term.ids[0] != v) {
          result.add_linear(term.ids[0], b);
        } else {
          result += replacement * b;
        }
        break;
      case 2: {
        const VarId i = term.ids[0], j = term.ids[1];
        if (i != v && j != v) {
          result.add_quadratic(i, j, b);
          break;
        }
        Expression product = replacement;
        if (i == v && j == v) {
          product *= replacement;
        } else {
          product *= VarRef(env_, i == v ? j : i);
        }
        product *= b;
        result += std::move(product);
        break;
      }
      default: {
        if (std::find(term.ids.begin(), term.ids.end(), v) == term.ids.end()) {
          result.add_higher_order(term.ids, b);
          break;
        }
        Expression product(env_);
        product.set_offset(b + 0.0);
        for (VarId id : term.ids) {
          if (id == v) {
            product *= replacement;
          } else {
            product *= VarRef(env_, id);
          }
        }
        result += std::move(product);
        break;
      }
    }
    return true;
  });
  result.settle();
  return result;
}

std::pair<Expression, Expression> Expression::separate(std::span<const VarRef> vars) const {
  for (const VarRef& var : vars) check_same_env(env_, var.env());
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
      if (!store) store.emplace();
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
