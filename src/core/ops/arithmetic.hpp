// Arithmetic of expressions and variables.
//
// Every operation checks first (environments, then the liveness of a variable operand) and
// changes nothing when a check fails; products also report a stored term over a removed
// variable. A sum or a product whose left operand is a variable (`x + o`, `x * o`) checks that x
// lives before it compares the environments, so a removed x is reported before an operand of
// another environment; with one environment the order is the same, and no lock is taken for it.
// Forms that take an expression by value reuse its stores for the result.
#pragma once

#include <cstdint>
#include <functional>

#include "core/expression.hpp"
#include "core/var_ref.hpp"

namespace tessaro_core {

// ---- in place ----
Expression& operator+=(Expression& e, double c) noexcept;
Expression& operator-=(Expression& e, double c) noexcept;
Expression& operator*=(Expression& e, double c);
Expression& operator+=(Expression& e, const VarRef& x);
Expression& operator-=(Expression& e, const VarRef& x);
Expression& operator*=(Expression& e, const VarRef& x);
Expression& operator+=(Expression& e, const Expression& o);
Expression& operator+=(Expression& e, Expression&& o);
Expression& operator-=(Expression& e, const Expression& o);
Expression& operator*=(Expression& e, const Expression& o);
// k - 1 products with a copy taken first; the power 0 is the constant 1. `pause`, when given, is
// called between two products once the products since the last call add up to some work (a few
// thousand products of small expressions, fewer of large ones): a caller runs its interruption
// checks there, and what `pause` throws ends the power with `e` unchanged.
void pow_assign(Expression& e, std::uint64_t k, const std::function<void()>& pause = {});

// ---- values ----
Expression operator+(Expression e, double c) noexcept;
Expression operator+(double c, Expression e) noexcept;
Expression operator-(Expression e, double c) noexcept;
Expression operator-(double c, Expression e);
Expression operator*(Expression e, double c);
Expression operator*(double c, Expression e);
Expression operator+(Expression e, const VarRef& x);
Expression operator+(const VarRef& x, Expression e);
Expression operator-(Expression e, const VarRef& x);
Expression operator-(const VarRef& x, Expression e);
Expression operator*(Expression e, const VarRef& x);
Expression operator*(const VarRef& x, Expression e);
Expression operator+(Expression a, const Expression& b);
Expression operator-(Expression a, const Expression& b);
Expression operator*(const Expression& a, const Expression& b);
// e times x into a new expression, e unchanged (no copy of e is made).
Expression product(const Expression& e, const VarRef& x);
// e + o, e - o, e + x, e - x into a new expression, e unchanged: the result of a large e shares
// its stores (`Expression::plus`), so that a chain of sums costs the terms added.
Expression sum(const Expression& e, const Expression& o);
Expression difference(const Expression& e, const Expression& o);
Expression sum(const Expression& e, const VarRef& x);
Expression difference(const Expression& e, const VarRef& x);
// x + e and x * e into a new expression, e unchanged: the terms that `sum(e, x)` and `product(e, x)`
// make.
Expression sum(const VarRef& x, const Expression& e);
Expression product(const VarRef& x, const Expression& e);
Expression operator-(Expression e);
Expression pow(const Expression& e, std::uint64_t k);

// ---- variables ----
Expression operator+(const VarRef& x, double c);
Expression operator+(double c, const VarRef& x);
Expression operator-(const VarRef& x, double c);
Expression operator-(double c, const VarRef& x);
Expression operator*(const VarRef& x, double c);
Expression operator*(double c, const VarRef& x);
Expression operator+(const VarRef& x, const VarRef& y);
Expression operator-(const VarRef& x, const VarRef& y);
Expression operator*(const VarRef& x, const VarRef& y);
Expression operator-(const VarRef& x);
// Binary and inverted binary x^k = x, spin x^k = 1 or x by parity, integer and real x^k the
// term of k factors x (std::bad_alloc when that cannot be held).
Expression pow(const VarRef& x, std::uint64_t k);

// `check_same_env` for two handles of different environments: equal when they share an id.
void check_same_id(const ArcEnv& a, const ArcEnv& b);
// DifferentEnvironments unless both handles name one environment. Inline, with the small
// product's steps: together 24 instructions per term of quicksum of products, 37 of `+=`.
inline void check_same_env(const ArcEnv& a, const ArcEnv& b) {
  if (!a.same(b)) [[unlikely]] check_same_id(a, b);
}

}  // namespace tessaro_core
