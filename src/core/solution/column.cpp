#include "core/solution/column.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "error/fault.hpp"

namespace tessaro_core::solution {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

TessaroError incompatible() { return TessaroError(ErrorKind::SampleIncompatibleVtype); }

// The tolerance, or the error of an invalid one.
double checked_tolerance(std::optional<double> tol) {
  const double t = tol.value_or(1e-6);
  if (!(t >= 0.0 && t < 1.0)) throw TessaroError(ErrorKind::Internal, "tol must be in [0.0, 1.0).");
  return t;
}

// The whole number nearest to `v` (halves away from zero) in `out`, and whether `v` is finite,
// within t + 2^-52·max(|v|, 1) of it, and of kind K's values. Decides without branching on the
// value (a NaN or an infinity fails the distance), so that a column converts in one tight loop.
template <ColumnKind K>
inline bool round_tolerant(double v, double t, double& out) noexcept {
  constexpr double kEpsilon = 2.220446049250313e-16;
  const double r = std::trunc(v + std::copysign(0.49999999999999994, v));
  const bool near = std::fabs(v - r) <= t + kEpsilon * std::max(std::fabs(v), 1.0);
  bool in_range = false;
  if constexpr (K == ColumnKind::Binary) {
    in_range = (r == 0.0) | (r == 1.0);
  } else if constexpr (K == ColumnKind::Spin) {
    in_range = (r == -1.0) | (r == 1.0);
  } else {
    in_range = (r >= -kTwoTo63) & (r < kTwoTo63);
  }
  out = r + 0.0;
  return near & in_range;
}

template <ColumnKind K>
void convert_all(std::vector<double>& values, double t) {
  bool ok = true;
  for (double& v : values) ok &= round_tolerant<K>(v, t, v);
  if (!ok) throw incompatible();
}

}  // namespace

const char* kind_name(ColumnKind kind) noexcept {
  switch (kind) {
    case ColumnKind::Binary: return "binary";
    case ColumnKind::Spin: return "spin";
    case ColumnKind::Integer: return "integer";
    case ColumnKind::Real: break;
  }
  return "real";
}

bool operator==(const Assignment& a, const Assignment& b) noexcept {
  if (a.kind != b.kind) return false;
  return a.kind == ColumnKind::Real ? a.real == b.real : a.integer == b.integer;
}

Column Column::with(const Assignment& value) {
  Column column(value.kind);
  column.values_.push_back(value.as_double());
  return column;
}

void Column::push(const Assignment& value) {
  if (value.kind != kind_) throw TessaroError(ErrorKind::Dtype, kind_name(value.kind));
  values_.push_back(value.as_double());
}

double Column::tolerant_value(ColumnKind kind, double v, std::optional<double> tol) {
  if (kind == ColumnKind::Real) return v;
  const double t = checked_tolerance(tol);
  double r = 0.0;
  bool ok = false;
  switch (kind) {
    case ColumnKind::Binary: ok = round_tolerant<ColumnKind::Binary>(v, t, r); break;
    case ColumnKind::Spin: ok = round_tolerant<ColumnKind::Spin>(v, t, r); break;
    case ColumnKind::Integer: ok = round_tolerant<ColumnKind::Integer>(v, t, r); break;
    case ColumnKind::Real: break;
  }
  if (!ok) throw incompatible();
  return r;
}

Column Column::tolerant(ColumnKind kind, std::vector<double>&& values, std::optional<double> tol) {
  if (kind != ColumnKind::Real && !values.empty()) {
    const double t = checked_tolerance(tol);
    switch (kind) {
      case ColumnKind::Binary: convert_all<ColumnKind::Binary>(values, t); break;
      case ColumnKind::Spin: convert_all<ColumnKind::Spin>(values, t); break;
      case ColumnKind::Integer: convert_all<ColumnKind::Integer>(values, t); break;
      case ColumnKind::Real: break;
    }
  }
  return Column(kind, std::move(values));
}

void Column::push_tolerant(double v, std::optional<double> tol) { values_.push_back(tolerant_value(kind_, v, tol)); }

template <typename T>
std::vector<T> Column::values_as() const {
  std::vector<T> out;
  out.reserve(values_.size());
  for (double v : values_) out.push_back(saturate<T>(v));
  return out;
}

template std::vector<std::uint8_t> Column::values_as<std::uint8_t>() const;
template std::vector<std::int8_t> Column::values_as<std::int8_t>() const;
template std::vector<std::int64_t> Column::values_as<std::int64_t>() const;

Assignment Column::as_assignment(std::size_t row) const noexcept {
  const double v = values_[row];
  switch (kind_) {
    case ColumnKind::Binary: return Assignment::binary(saturate<std::uint8_t>(v));
    case ColumnKind::Spin: return Assignment::spin(saturate<std::int8_t>(v));
    case ColumnKind::Integer: return Assignment::integral(saturate<std::int64_t>(v));
    case ColumnKind::Real: break;
  }
  return Assignment::real_value(v);
}

std::vector<Assignment> Column::as_assignments() const {
  std::vector<Assignment> out;
  out.reserve(values_.size());
  for (std::size_t i = 0; i < values_.size(); ++i) out.push_back(as_assignment(i));
  return out;
}

Column Column::extract(std::size_t row) const {
  TESSARO_CHECK(row < values_.size(), "extracting a row beyond the column");
  Column column(kind_);
  column.values_.push_back(values_[row]);
  return column;
}

void Column::remove(std::size_t row) {
  TESSARO_CHECK(row < values_.size(), "removing a row beyond the column");
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(row));
}

}  // namespace tessaro_core::solution
