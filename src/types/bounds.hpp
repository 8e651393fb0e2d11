// Variable bounds: concrete (`Bound`, `Bounds`) and as a caller gave them (`LazyBounds`).
#pragma once

#include <optional>
#include <string>

#include "types/enums.hpp"

namespace tessaro_types {

// A bounded value or Unbounded.
class Bound {
 public:
  static constexpr Bound unbounded() noexcept { return Bound(); }
  constexpr Bound(double value) noexcept : value_(value), bounded_(true) {}  // NOLINT: implicit by design

  constexpr bool is_bounded() const noexcept { return bounded_; }
  // The value of a bounded side (meaningless for Unbounded).
  constexpr double value() const noexcept { return value_; }

  // Bounded sides compare by value (so NaN equals nothing); Unbounded equals Unbounded.
  friend constexpr bool operator==(const Bound& a, const Bound& b) noexcept {
    return a.bounded_ == b.bounded_ && (!a.bounded_ || a.value_ == b.value_);
  }

 private:
  constexpr Bound() noexcept = default;

  double value_ = 0.0;
  bool bounded_ = false;
};

struct Bounds {
  Bound lower;
  Bound upper;

  friend constexpr bool operator==(const Bounds&, const Bounds&) noexcept = default;
};

// Bounds as given: an absent side takes the default of the variable type.
struct LazyBounds {
  std::optional<Bound> lower;
  std::optional<Bound> upper;
};

// The concrete bounds of a variable of type `vtype`. Giving no LazyBounds and giving one with both
// sides absent differ: Binary and Spin refuse any given LazyBounds. Throws InvalidBounds.
Bounds concretize(const std::optional<LazyBounds>& bounds, Vtype vtype);

}  // namespace tessaro_types
