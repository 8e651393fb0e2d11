// The sum of 64-bit floats without intermediate rounding, read out correctly rounded: the value
// Python's math.fsum gives for the same terms, in any order.
#pragma once

#include <vector>

namespace tessaro_core {

// The terms so far are kept as a short list of partial sums that do not overlap in their bits
// (Shewchuk's adaptive-precision addition), so their exact sum is known at every step; `value()`
// rounds it once, to nearest with ties to even.
//
// Infinite and NaN terms are summed aside, as math.fsum does: where any was added, `value()` is
// their sum (+inf, -inf, or NaN for a NaN or for both infinities), whatever the finite terms are.
// Where only finite terms were added but a partial sum left the range of finite floats (the exact
// sum, or a step on the way, beyond the largest float), `overflowed()` is true and `value()` is no
// number to use: add the terms again, each scaled down by a power of two.
class ExactSum {
 public:
  ExactSum() { partials_.reserve(32); }

  void add(double x);
  // The exact product a·b (its rounded value and the rounding error, by a fused multiply-add),
  // for finite factors whose product neither overflows nor comes near the subnormal range; an
  // infinite or NaN factor adds a·b as a non-finite term.
  void add_product(double a, double b);

  double value() const noexcept;
  bool overflowed() const noexcept { return overflowed_; }
  // Whether an infinite or NaN term was added.
  bool has_special() const noexcept { return has_special_; }

 private:
  std::vector<double> partials_;  // ascending in magnitude, none 0
  double special_ = 0.0;          // the sum of the infinite and NaN terms
  bool has_special_ = false;
  bool overflowed_ = false;
};

}  // namespace tessaro_core
