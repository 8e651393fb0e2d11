#include "core/exact_sum.hpp"

#include <cmath>
#include <limits>

namespace tessaro_core {

void ExactSum::add(double x) {
  if (!std::isfinite(x)) {
    special_ += x;  // +inf and -inf make NaN, as a NaN does
    has_special_ = true;
    return;
  }
  if (has_special_ || overflowed_) return;  // the value is decided
  // Each partial y taken in turn: x + y is split into its rounded sum hi and the exact error lo
  // (|x| >= |y| for the split to be exact); lo stays as a partial, hi carries on upwards.
  std::size_t kept = 0;
  for (std::size_t j = 0; j < partials_.size(); ++j) {
    double y = partials_[j];
    if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
    const double hi = x + y;
    const double lo = y - (hi - x);
    if (lo != 0.0) partials_[kept++] = lo;
    x = hi;
  }
  partials_.resize(kept);
  if (x == 0.0) return;
  if (!std::isfinite(x)) {
    overflowed_ = true;
    return;
  }
  partials_.push_back(x);
}

void ExactSum::add_product(double a, double b) {
  const double product = a * b;
  if (!std::isfinite(product)) {
    if (std::isfinite(a) && std::isfinite(b)) {
      overflowed_ = true;
    } else {
      add(product);
    }
    return;
  }
  add(product);
  const double error = std::fma(a, b, -product);
  if (error != 0.0) add(error);
}

double ExactSum::value() const noexcept {
  if (has_special_) return special_;
  if (overflowed_) return std::numeric_limits<double>::infinity();
  std::size_t n = partials_.size();
  if (n == 0) return 0.0;
  // From the largest partial down, until a step is no longer exact.
  double hi = partials_[--n];
  double lo = 0.0;
  while (n > 0) {
    const double x = hi;
    const double y = partials_[--n];
    hi = x + y;
    lo = y - (hi - x);
    if (lo != 0.0) break;
  }
  // hi + lo is exact; the partials below lo decide a tie in rounding hi + lo: where they pull the
  // same way as lo, the exact sum is past the halfway point.
  if (n > 0 && ((lo < 0.0 && partials_[n - 1] < 0.0) || (lo > 0.0 && partials_[n - 1] > 0.0))) {
    const double y = lo * 2.0;
    const double x = hi + y;
    if (y == x - hi) hi = x;
  }
  return hi;
}

}  // namespace tessaro_core
