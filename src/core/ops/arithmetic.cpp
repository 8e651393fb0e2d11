/*
 * Builds sums, differences, products and powers of expressions and variables that belong to one
 * environment. In-place sums edit the left operand, and the by-value sums forward to them on an
 * operand they own. Products work differently: `multiply` sends pieces through a `PieceSink` into
 * a fresh expression, which then replaces the left operand or is returned. Both `multiply`
 * overloads have a shortcut for variables whose pairs need no reduction, and otherwise apply
 * `ProductRules` under the environment's read lock. They do not compare environments, so a caller
 * with two operands must do that first.
 */
#include "core/ops/arithmetic.hpp"

#include <ranges>
#include <utility>

#include "core/ops/products.hpp"
#include "error/error.hpp"

namespace tessaro_core {

using ops::PieceSink;
using ops::plain_pairs;
using ops::ProductRules;
using term::Linear;
using term::TermKey;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

void check_same_id(const ArcEnv& a, const ArcEnv& b) {
  const EnvId first = a.id();
  if (first != b.id()) throw TessaroError(ErrorKind::DifferentEnvironments);
}

namespace {

void check_var(const Expression& e, const VarRef& x) {
  // The environments are compared before the liveness check, so with both faults present the
  // mismatch is the one reported.
  check_same_env(e.env(), x.env());
  x.check_living();
}

// `check_same_env` for `x + o` and `x * o`: x's liveness first when the environments differ.
void check_receiver_env(const VarRef& x, const ArcEnv& other) {
  // With one environment this does nothing and leaves the liveness check to the operation that
  // follows. With two, a removed x throws first, and handles that share an id still pass.
  if (!x.env().same(other)) [[unlikely]] {
    x.check_living();
    check_same_id(x.env(), other);
  }
}

// r times the variable v, into a new expression.
Expression multiply(const Expression& r, const VarRef& v) {
  Expression n(r.env());
  PieceSink sink(n);
  if (!r.quadratic_store() && !r.higher_order_store()) {
    const auto& terms = r.linear_store().terms();
    // The shortcut needs a purely linear r and a v that forms an unreduced pair with each of its
    // variables. Then (3 + 2a) * v is simply 3v + 2av, and no variable record has to be read.
    if (plain_pairs(r.env().summary(), v.id(), std::views::transform(terms, &term::OneVarTerm::idx))) {
      sink.linear(v.id(), r.offset());
      for (const term::OneVarTerm& t : terms) sink.quadratic(v.id(), t.idx, t.bias);
      n.settle();
      return n;
    }
  }
  // The lock must outlive `rules` and `vv`, since both refer to data inside the environment.
  auto env = r.env().read();
  const Variable& vv = env->get(v.id());  // the liveness check, under the lock the product takes anyway
  ProductRules rules(*env);
  sink.linear(v.id(), r.offset());
  rules.linear_times_var(r.linear_store(), v.id(), vv, sink);
  if (r.quadratic_store()) rules.quadratic_times_var(*r.quadratic_store(), v.id(), sink);
  if (r.higher_order_store()) rules.higher_order_times_var(*r.higher_order_store(), v.id(), sink);
  n.settle();
  return n;
}

// a times b, into a new expression on a's environment.
Expression multiply(const Expression& a, const Expression& b) {
  Expression n(a.env());
  PieceSink sink(n);
  auto env = a.env().read();
  ProductRules rules(*env);
  const Linear& a_linear = a.linear_store();
  const auto& a_quadratic = a.quadratic_store();
  const auto& a_higher = a.higher_order_store();

  const double c = b.offset();
  // The pieces go out in a fixed order: a times b's offset, b's linear terms times a's offset,
  // then the products of terms. For (1 + 2x)(3 + 4y) that gives 3, 6x, 4y and finally 8xy.
  // Floating-point sums depend on the order of their addends, so reordering these steps can change
  // the last bits of a coefficient.
  sink.constant(term::product_keeping(a.offset(), c));
  ops::linear_times_number(a_linear, c, sink);
  if (a_quadratic) ops::quadratic_times_number(*a_quadratic, c, sink);
  if (a_higher) ops::higher_order_times_number(*a_higher, c, sink);

  const Linear& l = b.linear_store();
  ops::linear_times_number(l, a.offset(), sink);
  if (!a_quadratic && !a_higher && !b.quadratic_store() && !b.higher_order_store()) {
    // Linear times linear: no later piece reaches the quadratic store.
    std::optional<term::Quadratic> quadratic;
    // On success `quadratic` holds the complete quadratic part, or stays empty if no pair had a
    // non-zero bias. On false nothing has been written to it or to `sink`, so the general walk
    // below can start from the same state.
    if (rules.linear_times_linear_plain(a_linear, l, quadratic)) {
      n.settle();
      // `n` has collected just the offset and the linear terms by now, so the result is put
      // together from those and the separately built quadratic store.
      Expression plain(a.env(), n.offset(), n.linear_store(), std::move(quadratic), std::nullopt);
      plain.settle();
      return plain;
    }
  }
  rules.linear_times_linear(a_linear, l, sink);
  if (a_quadratic) rules.linear_times_quadratic(l, *a_quadratic, sink);
  if (a_higher) rules.linear_times_higher_order(l, *a_higher, sink);

  if (const auto& q = b.quadratic_store()) {
    ops::quadratic_times_number(*q, a.offset(), sink);
    rules.linear_times_quadratic(a_linear, *q, sink);
    if (a_quadratic) rules.quadratic_times_quadratic(*a_quadratic, *q, sink);
    // The helper takes the quadratic store first, whichever operand it came from; here it is b's.
    if (a_higher) rules.quadratic_times_higher_order(*q, *a_higher, sink);
  }
  if (const auto& h = b.higher_order_store()) {
    ops::higher_order_times_number(*h, a.offset(), sink);
    rules.linear_times_higher_order(a_linear, *h, sink);
    if (a_quadratic) rules.quadratic_times_higher_order(*a_quadratic, *h, sink);
    if (a_higher) rules.higher_order_times_higher_order(*a_higher, *h, sink);
  }
  n.settle();
  return n;
}

}  // namespace

// ---- in place ----

Expression& operator+=(Expression& e, double c) noexcept {
  e.add_offset(c);
  return e;
}

Expression& operator-=(Expression& e, double c) noexcept {
  e.set_offset(e.offset() - c);
  return e;
}

Expression& operator*=(Expression& e, double c) {
  e.scale(c);
  return e;
}

Expression& operator+=(Expression& e, const VarRef& x) {
  check_var(e, x);
  e.add_linear(x.id(), 1.0);
  return e;
}

Expression& operator-=(Expression& e, const VarRef& x) {
  check_var(e, x);
  e.add_linear(x.id(), -1.0);
  return e;
}

Expression& operator*=(Expression& e, const VarRef& x) {
  check_same_env(e.env(), x.env());
  e.settle();
  // The product is complete before e is assigned, so an exception from `multiply`, such as for a
  // stored term over a removed variable, leaves e's value as it was.
  e = multiply(e, x);
  return e;
}

Expression& operator+=(Expression& e, const Expression& o) {
  e.add_terms(o);
  return e;
}

Expression& operator+=(Expression& e, Expression&& o) {
  e.add_terms(std::move(o));
  return e;
}

Expression& operator-=(Expression& e, const Expression& o) {
  // Negating a copy keeps o untouched and also makes `e -= e` work, because the terms being added
  // no longer live in e.
  Expression negated = o;
  negated.negate();
  e.add_terms(std::move(negated));
  return e;
}

Expression& operator*=(Expression& e, const Expression& o) {
  check_same_env(e.env(), o.env());
  e.settle();
  // o may be e itself: `multiply` only reads its operands and writes to a new expression.
  e = multiply(e, o);
  return e;
}

namespace {

// The entries an expression stores (quadratic ones by row), as a measure of the work of a product
// with it.
std::size_t stored_entries(const Expression& e) {
  // The leading 1 stands for the offset, so x + 1 counts as 2 entries. A quadratic row counts once
  // however many columns it has, which makes this an estimate and not an exact count.
  return 1 + e.linear_store().size() + (e.quadratic_store() ? e.quadratic_store()->rows().size() : 0) +
         (e.higher_order_store() ? e.higher_order_store()->size() : 0);
}

}  // namespace

void pow_assign(Expression& e, std::uint64_t k, const std::function<void()>& pause) {
  if (k == 0) {
    // The power 0 is 1 for every e, including an expression that is zero.
    e.clear_terms();
    e.set_offset(1.0);
    return;
  }
  if (k == 1) return;
  e.settle();
  // About 2^16 entry pairs between two pauses (the offset counts as an entry): every 2^14 products
  // of a two-term expression such as x + 1.
  constexpr std::size_t kWorkBetweenPauses = std::size_t{1} << 16;
  // The copy keeps the original factor.
  const Expression factor = e;
  const std::size_t factor_entries = stored_entries(factor);
  // This is the first of the k - 1 products. For k = 5 the loop adds three more, at i = 2, 3 and
  // 4; for k = 2 it does not run, so `pause` is not called.
  Expression result = multiply(e, factor);
  std::size_t work = 0;
  for (std::uint64_t i = 2; i < k; ++i) {
    if (pause) {
      // The estimate is for the product about to be made, so the pause comes before the expensive
      // step. With 1000 entries in `result` and 100 in `factor`, the work is 100000, above 65536,
      // and `pause` runs before that product.
      work += stored_entries(result) * factor_entries;
      if (work >= kWorkBetweenPauses) {
        work = 0;
        pause();
      }
    }
    result = multiply(result, factor);
  }
  // e is replaced only here, which is why an exception from `pause` or from a later product does
  // not leave a partial power in it.
  e = std::move(result);
}

// ---- values ----

Expression operator+(Expression e, double c) noexcept { return std::move(e += c); }
Expression operator+(double c, Expression e) noexcept { return std::move(e += c); }
Expression operator-(Expression e, double c) noexcept { return std::move(e -= c); }
Expression operator-(double c, Expression e) {
  // Computes c - e as -e + c: 5 - (2 + 3x) becomes -2 - 3x and then 3 - 3x.
  e.negate();
  return std::move(e += c);
}
Expression operator*(Expression e, double c) { return std::move(e *= c); }
Expression operator*(double c, Expression e) { return std::move(e *= c); }

Expression operator+(Expression e, const VarRef& x) { return std::move(e += x); }
Expression operator+(const VarRef& x, Expression e) {
  check_receiver_env(x, e.env());
  return std::move(e += x);
}
Expression operator-(Expression e, const VarRef& x) { return std::move(e -= x); }
Expression operator-(const VarRef& x, Expression e) {
  // e is the operator's own value, so it can be negated before the checks that `+=` makes.
  e.negate();
  return std::move(e += x);
}
Expression operator*(Expression e, const VarRef& x) { return std::move(e *= x); }
Expression operator*(const VarRef& x, Expression e) {
  check_receiver_env(x, e.env());
  return std::move(e *= x);
}

Expression operator+(Expression a, const Expression& b) { return std::move(a += b); }
Expression operator-(Expression a, const Expression& b) { return std::move(a -= b); }
Expression operator*(const Expression& a, const Expression& b) {
  check_same_env(a.env(), b.env());
  return multiply(a, b);
}

Expression product(const Expression& e, const VarRef& x) {
  check_same_env(e.env(), x.env());
  return multiply(e, x);
}

Expression sum(const Expression& e, const Expression& o) { return e.plus(o); }

Expression difference(const Expression& e, const Expression& o) {
  // Checked before the copy, so mismatched operands do not pay for copying o.
  check_same_env(e.env(), o.env());
  Expression negated = o;
  negated.negate();
  return e.plus(std::move(negated));
}

Expression sum(const Expression& e, const VarRef& x) {
  check_var(e, x);
  return e.plus_term(x.id(), 1.0);
}

Expression difference(const Expression& e, const VarRef& x) {
  check_var(e, x);
  return e.plus_term(x.id(), -1.0);
}

Expression sum(const VarRef& x, const Expression& e) {
  check_receiver_env(x, e.env());
  return sum(e, x);
}

Expression product(const VarRef& x, const Expression& e) {
  check_receiver_env(x, e.env());
  return product(e, x);
}

Expression operator-(Expression e) {
  e.negate();
  return e;
}

Expression pow(const Expression& e, std::uint64_t k) {
  Expression copy = e;
  pow_assign(copy, k);
  return copy;
}

// ---- variables ----

Expression operator+(const VarRef& x, double c) {
  Expression e = Expression::from_var(x);
  // Adding 0.0 turns an offset of -0.0 into 0.0 and leaves other numbers as they are.
  e.set_offset(c + 0.0);
  return e;
}

Expression operator+(double c, const VarRef& x) { return x + c; }

Expression operator-(const VarRef& x, double c) {
  Expression e = Expression::from_var(x);
  // Subtracting from 0.0 gives 0.0 for c = 0.0, where a plain -c would give -0.0.
  e.set_offset(0.0 - c);
  return e;
}

Expression operator-(double c, const VarRef& x) {
  Expression e = -x;
  e.set_offset(c + 0.0);
  return e;
}

Expression operator*(const VarRef& x, double c) {
  Expression e = Expression::from_var(x);
  e *= c;
  return e;  // made in place in the caller's result
}

Expression operator*(double c, const VarRef& x) { return x * c; }

Expression operator+(const VarRef& x, const VarRef& y) {
  check_receiver_env(x, y.env());
  // Both variables are checked before an expression is built, x first, so x is the one reported
  // when both are removed.
  x.check_living();
  y.check_living();
  Expression e = Expression::from_var(x);
  e += y;
  return e;
}

Expression operator-(const VarRef& x, const VarRef& y) {
  check_same_env(x.env(), y.env());
  x.check_living();
  y.check_living();
  Expression e = Expression::from_var(x);
  e -= y;
  return e;
}

Expression operator*(const VarRef& x, const VarRef& y) {
  check_receiver_env(x, y.env());
  Expression e(x.env());
  PieceSink sink(e);
  const VarId other[1] = {x.id()};
  if (plain_pairs(x.env().summary(), y.id(), other)) {
    sink.quadratic(y.id(), x.id(), 1.0);
    return e;
  }
  auto env = x.env().read();
  env->get(x.id());  // the liveness checks, under the one lock the rule needs anyway
  env->get(y.id());
  // Reached for x * x and for variables with partners, among others. The rule turns the square of
  // a binary into x, the square of a spin into 1, and a binary times its inverted partner into 0.
  ProductRules(*env).two_factor(y.id(), x.id(), 1.0, sink);
  return e;
}

Expression operator-(const VarRef& x) {
  x.check_living();
  Expression e(x.env());
  e.add_linear(x.id(), -1.0);
  return e;
}

Expression pow(const VarRef& x, std::uint64_t k) {
  // Read before k is looked at, so a removed x is an error even for the power 0.
  const Vtype vtype = x.vtype();  // the liveness check
  Expression e(x.env());
  if (k == 0) {
    e.set_offset(1.0);
    return e;
  }
  switch (vtype) {
    case Vtype::Binary:
    // The values are 0 and 1, which every power from 1 upwards leaves unchanged.
    case Vtype::InvertedBinary: e.add_linear(x.id(), 1.0); break;
    case Vtype::Spin:
      // A spin is -1 or 1, so its square is 1 and only parity counts: x^3 is x and x^4 is 1.
      if (k % 2 == 1) {
        e.add_linear(x.id(), 1.0);
      } else {
        e.set_offset(1.0);
      }
      break;
    case Vtype::Integer:
    case Vtype::Real:
      if (k == 1) {
        e.add_linear(x.id(), 1.0);
      } else if (k == 2) {
        e.add_quadratic(x.id(), x.id(), 1.0);
      } else {
        // The limit is tested on the 64-bit k before the cast, so a narrower `std::size_t` cannot
        // silently cut off its high bits. For k = 3 the key below holds x three times.
        if (k > TermKey().max_size()) throw std::bad_alloc();
        e.add_higher_order(TermKey(static_cast<std::size_t>(k), x.id()), 1.0);
      }
      break;
  }
  return e;
}

}  // namespace tessaro_core
