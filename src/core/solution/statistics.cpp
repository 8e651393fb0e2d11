// Summaries of a solution's value lists. Each returns a NaN as evaluation gives it
// (Expression::one_nan): 0 / 0 (counts or weights all 0) and inf - inf make the processor's own NaN,
// negative on x86, and a NaN among the values keeps its sign and payload through the sums.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/expression.hpp"
#include "core/solution/solution.hpp"
#include "error/error.hpp"
#include "types/number_text.hpp"

namespace tessaro_core::solution {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::ValueSource;

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TessaroError computation(std::string text) { return TessaroError(ErrorKind::Computation, std::move(text)); }

}  // namespace

const std::vector<double>& Solution::values_of(std::optional<ValueSource> source) const {
  const ValueSource chosen = source.value_or(ValueSource::ObjValues);
  const auto& list = chosen == ValueSource::ObjValues ? obj_values_ : raw_energies_;
  if (!list) {
    throw computation("Field '" + std::string(tessaro_types::to_string(chosen)) + "' not evaluated.");
  }
  return *list;
}

double Solution::expectation_value(std::optional<ValueSource> source) const {
  const std::vector<double>& values = values_of(source);
  const std::size_t n = std::min(counts_.size(), values.size());
  if (n == 0) return kNan;
  double weighted = 0.0, total = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = static_cast<double>(counts_[i]);
    weighted += c * values[i];
    total += c;
  }
  return Expression::one_nan(weighted / total);
}

double Solution::feasibility_ratio() const {
  if (!feasible_) throw computation("feasible is not set.");
  const std::size_t n = std::min(counts_.size(), feasible_->size());
  if (n == 0) return kNan;
  // In 128 bits: counts may add up past 2^64 - 1.
  unsigned __int128 feasible_count = 0, total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if ((*feasible_)[i]) feasible_count += counts_[i];
    total += counts_[i];
  }
  return Expression::one_nan(static_cast<double>(feasible_count) / static_cast<double>(total));
}

double Solution::temperature_weighted(double beta, std::optional<ValueSource> source) const {
  if (!(std::isfinite(beta) && beta >= 0.0)) {
    throw computation("beta needs to be >= 0, is " + tessaro_types::plain_text(beta));
  }
  const std::vector<double>& values = values_of(source);
  const std::size_t n = std::min(counts_.size(), values.size());
  if (n == 0) return kNan;
  double weighted = 0.0, total = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = static_cast<double>(counts_[i]) * std::exp(-beta * values[i]);
    weighted += w * values[i];
    total += w;
  }
  return Expression::one_nan(weighted / total);
}

std::optional<std::string> Solution::highest_constraint_violations() const {
  if (constraints_.empty()) throw computation("constraints is not set.");
  const std::string* best = nullptr;
  std::size_t most = 0;
  for (const auto& [name, results] : constraints_) {
    const auto violated = static_cast<std::size_t>(std::count(results.begin(), results.end(), false));
    if (best == nullptr || violated >= most) {
      best = &name;
      most = violated;
    }
  }
  return *best;
}

double Solution::cvar(double alpha, std::optional<ValueSource> source) const {
  if (!(alpha > 0.0 && alpha <= 1.0)) {
    throw computation("alpha not in (0, 1], is " + tessaro_types::plain_text(alpha));
  }
  std::vector<double> values = values_of(source);
  if (values.empty()) return kNan;
  const double wanted = std::ceil(alpha * static_cast<double>(values.size()));
  const std::size_t k = std::clamp<std::size_t>(static_cast<std::size_t>(wanted), 1, values.size());
  const auto less = [](double a, double b) { return total_order_key(a) < total_order_key(b); };
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k - 1), values.end(), less);
  // The k smallest, summed in ascending order so that the rounding does not depend on the
  // selection's arrangement.
  std::sort(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), less);
  double sum = 0.0;
  for (std::size_t i = 0; i < k; ++i) sum += values[i];
  return Expression::one_nan((1.0 / static_cast<double>(k)) * sum);
}

}  // namespace tessaro_core::solution
