// Random models that LP and MPS text can hold, for the round-trip tests and the LP and MPS probes.
#pragma once

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/ops/arithmetic.hpp"

namespace lp_testing {

// With `linear_rows`, no quadratic row and no bound of 1e20 or more in size: the models that
// other LP and MPS readers take as they are.
inline tessaro_core::Model random_lp_model(std::uint64_t seed, bool linear_rows) {
  using namespace tessaro_core;
  using tessaro_types::Bound;
  using tessaro_types::Comparator;
  std::mt19937_64 rng(seed);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const auto real = [&] {
    // Some whole, some with many digits, some tiny or huge.
    switch (pick(4)) {
      // The cast to int comes before the subtraction because pick is unsigned: a draw of 0 must
      // give -10, not wrap around.
      case 0: return static_cast<double>(static_cast<int>(pick(21)) - 10);
      // A whole number from -1000 to 999 divided by a power of two up to 2^29, so 3 with exponent
      // 2 gives 0.75.
      case 1: return std::ldexp(static_cast<double>(static_cast<int>(pick(2000)) - 1000), -static_cast<int>(pick(30)));
      case 2: return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
      default: return std::uniform_real_distribution<double>(-10.0, 10.0)(rng);
    }
  };
  const std::string names[] = {"x0,0", "x_(1,_2)", "y", "Z3", "b_1", "c(2)", "w", "v,1", "alpha", "B"};
  Model m(pick(3) == 0 ? std::nullopt : std::optional<std::string>("m" + std::to_string(seed)),
          pick(2) ? Sense::Minimize : Sense::Maximize);
  std::vector<VarRef> vars;
  // At most 10, the length of names, which is indexed by k below. A larger count needs more names.
  const std::size_t count = 1 + pick(10);
  for (std::size_t k = 0; k < count; ++k) {
    const Vtype vtype = std::vector<Vtype>{Vtype::Binary, Vtype::Integer, Vtype::Real}[pick(3)];
    std::optional<LazyBounds> bounds;
    if (vtype != Vtype::Binary && pick(4) != 0) {
      const bool whole = vtype == Vtype::Integer;
      // Integer variables get whole bounds. The width added below is never negative, so low never
      // exceeds high: a low of -3 and a draw of 4 give -3 to 1, and a draw of 0 gives equal
      // bounds.
      const double low = whole ? std::round(real() / 4) : real();
      const double high = low + (whole ? static_cast<double>(pick(9)) : std::fabs(real()));
      Bound lower = low, upper = high;
      switch (pick(5)) {
        case 0: lower = Bound::unbounded(); break;
        case 1: upper = Bound::unbounded(); break;
        case 2: lower = upper = Bound::unbounded(); break;
        case 3:
          // Minus infinity given as a number, not as Bound::unbounded(). With linear_rows the
          // finite pair stays, and real() keeps it within a few million.
          if (!linear_rows && !whole) lower = -INFINITY;
          break;
        default: break;
      }
      bounds = LazyBounds{lower, upper};
    }
    vars.push_back(m.add_var(names[k], vtype, bounds));
  }
  const auto expression = [&](bool quadratic) {
    Expression e(m.environment());
    for (std::size_t t = 0, terms = pick(6); t < terms; ++t) e += real() * vars[pick(vars.size())];
    if (quadratic) {
      for (std::size_t t = 0, terms = pick(4); t < terms; ++t) {
        // Both factors may be the same variable, which gives a square.
        e += real() * (vars[pick(vars.size())] * vars[pick(vars.size())]);
      }
    }
    return e;
  };
  // The objective may be quadratic even with linear_rows, which restricts only the constraints.
  Expression objective = expression(true);
  // The only constant added: expression() makes none, so rows carry theirs on the right-hand side
  // alone.
  if (pick(2)) objective += real();
  m.set_objective(std::move(objective));
  for (std::size_t r = 0, rows = pick(6); r < rows; ++r) {
    const Comparator comparator = std::vector<Comparator>{Comparator::Eq, Comparator::Le, Comparator::Ge}[pick(3)];
    Constraint row(expression(!linear_rows), real(), comparator);
    if (pick(3)) {
      // The key uses the row's position, so keys can skip numbers: r0 and r2 when row 1 is added
      // without one.
      m.constraints().add_constraint(std::move(row), "r" + std::to_string(r));
    } else {
      m.constraints().add_constraint(std::move(row));
    }
  }
  return m;
}

}  // namespace lp_testing
