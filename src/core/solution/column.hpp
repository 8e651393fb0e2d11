// Typed sample columns: one per variable of a solution, each value held as a double and read out
// in the column's kind.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tessaro_core::solution {

enum class ColumnKind : std::uint8_t { Binary, Spin, Integer, Real };

// "binary", "spin", "integer", "real": the kind's name in error texts.
const char* kind_name(ColumnKind kind) noexcept;

// One typed value.
struct Assignment {
  ColumnKind kind = ColumnKind::Real;
  std::int64_t integer = 0;  // Binary, Spin and Integer
  double real = 0.0;         // Real

  static Assignment binary(std::uint8_t v) noexcept { return {ColumnKind::Binary, v, 0.0}; }
  static Assignment spin(std::int8_t v) noexcept { return {ColumnKind::Spin, v, 0.0}; }
  static Assignment integral(std::int64_t v) noexcept { return {ColumnKind::Integer, v, 0.0}; }
  static Assignment real_value(double v) noexcept { return {ColumnKind::Real, 0, v}; }

  // The value as the column stores it.
  double as_double() const noexcept { return kind == ColumnKind::Real ? real : static_cast<double>(integer); }

  friend bool operator==(const Assignment& a, const Assignment& b) noexcept;
};

// The saturating conversion to T (std::uint8_t, std::int8_t or std::int64_t): fractions truncated
// toward zero, out-of-range values clamped, NaN 0. Inline: writers call it once per value.
template <typename T>
inline T saturate(double v) noexcept {
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  // The maximum of a 64-bit integer is not a double: 2^63 is the first value above it.
  constexpr double hi = sizeof(T) == 8 ? 9223372036854775808.0 : static_cast<double>(std::numeric_limits<T>::max());
  if (t <= lo) return std::numeric_limits<T>::min();
  if (t >= hi) return std::numeric_limits<T>::max();
  return static_cast<T>(t);
}

class Solution;

class Column {
 public:
  explicit Column(ColumnKind kind) noexcept : kind_(kind) {}
  // A column holding `values` as given: they must already be of the kind (0 or 1, -1 or 1, whole
  // numbers, any double), as the random samplers draw them.
  Column(ColumnKind kind, std::vector<double> values) noexcept : kind_(kind), values_(std::move(values)) {}
  // A column of the assignment's kind holding its one value.
  static Column with(const Assignment& value);

  ColumnKind kind() const noexcept { return kind_; }
  std::size_t size() const noexcept { return values_.size(); }
  bool empty() const noexcept { return values_.empty(); }
  const std::vector<double>& values() const noexcept { return values_; }
  double operator[](std::size_t row) const noexcept { return values_[row]; }

  // Appends the assignment's value; Dtype with the offered kind's name on a kind mismatch.
  void push(const Assignment& value);
  // The tolerant push of a solver's double: Real columns take any value; the others take a finite
  // value within tol + 2^-52·max(|v|, 1) of a whole number in the kind's range (tol in [0, 1),
  // default 1e-6). Internal "tol must be in [0.0, 1.0)." or SampleIncompatibleVtype; the column is
  // unchanged then.
  void push_tolerant(double value, std::optional<double> tol = std::nullopt);
  // The value that push_tolerant would append to a column of `kind`, or its error.
  static double tolerant_value(ColumnKind kind, double value, std::optional<double> tol);
  // A column of `kind` from `values`, each converted in place as push_tolerant would; the first
  // value refused ends it with that error.
  static Column tolerant(ColumnKind kind, std::vector<double>&& values, std::optional<double> tol);

  // The stored values read out as T (std::uint8_t, std::int8_t or std::int64_t), saturating.
  template <typename T>
  std::vector<T> values_as() const;

  Assignment as_assignment(std::size_t row) const noexcept;
  std::vector<Assignment> as_assignments() const;
  Column extract(std::size_t row) const;
  void remove(std::size_t row);

  friend bool operator==(const Column& a, const Column& b) noexcept {
    return a.kind_ == b.kind_ && a.values_ == b.values_;
  }

 private:
  // A solution changes the rows of its columns together with its other per-row lists.
  friend class Solution;

  ColumnKind kind_;
  std::vector<double> values_;
};

}  // namespace tessaro_core::solution
