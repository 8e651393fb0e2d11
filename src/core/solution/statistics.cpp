// Summaries of a solution's value lists. Each returns a NaN as evaluation gives it
// (Expression::one_nan): 0 / 0 (counts all 0) and inf - inf make the processor's own NaN,
// negative on x86, and a NaN among the values keeps its sign and payload through the sums.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "core/exact_sum.hpp"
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

// The sums of a weighted mean: of w_i * v_i and of w_i.
struct WeightedSums {
  double weighted = 0.0;
  double total = 0.0;

  double mean() const noexcept { return Expression::one_nan(weighted / total); }
};

// The sums over the first n rows, in row order, with w_i = weight(c_i, v_i) for the row's count c_i
// as a 64-bit float. A row whose count or weight is 0 adds nothing, also where its value is
// infinite or NaN (where 0 * v would be NaN).
template <class Weight>
WeightedSums weighted_sums(const std::vector<std::uint64_t>& counts, const std::vector<double>& values,
                           std::size_t n, const Weight& weight) {
  WeightedSums sums;
  for (std::size_t i = 0; i < n; ++i) {
    if (counts[i] == 0) continue;
    const double w = weight(static_cast<double>(counts[i]), values[i]);
    if (w == 0.0) continue;
    sums.weighted += w * values[i];
    sums.total += w;
  }
  return sums;
}

// v·2^-scale.
double scaled_down(double v, int scale) noexcept { return scale == 0 ? v : std::ldexp(v, -scale); }

// The mean (the sum of the terms) / total, from the correctly rounded sum of the terms that
// `add_terms(sum, scale)` adds to an ExactSum, each with its value scaled by 2^-scale: at scale 0,
// and where that sum of finite terms leaves the range of floats, again at the scale that
// `overflow_scale()` gives, the mean then scaled back. Infinite and NaN terms decide the mean as they decide a sum: +inf,
// -inf, or NaN for a NaN or both infinities.
template <class AddTerms, class OverflowScale>
double exact_mean(const AddTerms& add_terms, double total, const OverflowScale& overflow_scale) {
  ExactSum sum;
  add_terms(sum, 0);
  if (!sum.overflowed() || sum.has_special()) return Expression::one_nan(sum.value() / total);
  const int scale = overflow_scale();
  ExactSum scaled;
  add_terms(scaled, scale);
  return Expression::one_nan(std::ldexp(scaled.value() / total, scale));
}

// The mean of `weighted_sums` where its sum in row order is not finite: from the exact sums of
// w_i·v_i and of w_i over the same rows.
template <class Weight>
double counted_exact_mean(const std::vector<std::uint64_t>& counts, const std::vector<double>& values,
                          std::size_t n, const Weight& weight) {
  const auto for_each_row = [&](const auto& take) {
    for (std::size_t i = 0; i < n; ++i) {
      if (counts[i] == 0) continue;
      const double w = weight(static_cast<double>(counts[i]), values[i]);
      if (w != 0.0) take(w, values[i]);
    }
  };
  ExactSum total;
  for_each_row([&](double w, double) { total.add(w); });
  const auto add_terms = [&](ExactSum& sum, int scale) {
    for_each_row([&](double w, double v) { sum.add_product(w, scaled_down(v, scale)); });
  };
  // Only finite values overflow: each |w·v| is below 2^(top + 2), so the sum of n of them, scaled
  // by 2^-scale, stays below 2^1022.
  const auto overflow_scale = [&] {
    int top = INT_MIN;
    for_each_row([&](double w, double v) {
      if (v != 0.0) top = std::max(top, std::ilogb(w) + std::ilogb(v));
    });
    return std::max(1, top + static_cast<int>(std::bit_width(n)) - 1020);
  };
  return exact_mean(add_terms, total.value(), overflow_scale);
}

// The mean of `weighted_sums`: its sums in row order where they are finite, else the exact mean.
template <class Weight>
double counted_mean(const std::vector<std::uint64_t>& counts, const std::vector<double>& values, std::size_t n,
                    const Weight& weight) {
  const WeightedSums sums = weighted_sums(counts, values, n, weight);
  if (std::isfinite(sums.weighted)) return sums.mean();
  return counted_exact_mean(counts, values, n, weight);
}

// The same sums with w_i = c_i * factor(v_i), every row added, in a loop without branches for the
// lists where no row needs skipping: a row of count 0 adds ±0 to each sum (which leaves it as it
// was), or NaN where its value is infinite or NaN. Beside them the least factor and the largest
// weight (NaNs passed over), which bound those of every row with a count (its weight is at least its
// factor).
struct EveryRowSums {
  WeightedSums sums;
  double least_factor = 1.0;
  double most_weight = 0.0;
};

template <class Factor>
EveryRowSums every_row_sums(const std::vector<std::uint64_t>& counts, const std::vector<double>& values,
                            std::size_t n, const Factor& factor) {
  EveryRowSums every;
  for (std::size_t i = 0; i < n; ++i) {
    const double f = factor(values[i]);
    const double w = static_cast<double>(counts[i]) * f;
    every.least_factor = std::min(every.least_factor, f);
    every.most_weight = std::max(every.most_weight, w);
    every.sums.weighted += w * values[i];
    every.sums.total += w;
  }
  return every;
}

// The key of `v` whose unsigned order is the total order of total_order_key, and back.
std::uint64_t unsigned_order_key(double v) noexcept {
  return static_cast<std::uint64_t>(total_order_key(v)) ^ (std::uint64_t{1} << 63);
}
double value_of_unsigned_order_key(std::uint64_t key) noexcept {
  return std::bit_cast<double>(key >> 63 != 0 ? key ^ (std::uint64_t{1} << 63) : ~key);
}

// The k smallest of `values` (0 < k < their count) under the total order, in no particular order.
// Keys equal under that order are the same bits, so which of equal values are taken does not
// show. A radix selection: one pass counts the values by the top bits of their keys (16 of them,
// fewer for fewer values), which gives the bucket that holds the k-th smallest; a second takes
// every value of a lower bucket and the keys of that bucket, among which the rest is selected.
std::vector<double> smallest_values(const std::vector<double>& values, std::size_t k) {
  const int bits = std::clamp(static_cast<int>(std::bit_width(values.size())), 4, 16);
  const int shift = 64 - bits;
  std::vector<std::size_t> counts(std::size_t{1} << bits, 0);
  for (const double v : values) ++counts[unsigned_order_key(v) >> shift];
  std::uint64_t bucket = 0;
  std::size_t below = 0;
  while (below + counts[bucket] < k) below += counts[bucket++];
  // Without branches, which the values of a lower bucket, scattered among the others, would
  // mispredict: each value and key is written at the next place of its list, which moves on only
  // when it belongs there (one place more in each list takes the writes that do not).
  std::vector<double> smallest(k);
  std::vector<std::uint64_t> in_bucket(counts[bucket] + 1);  // the keys of the bucket
  std::size_t taken = 0, met = 0;
  for (const double v : values) {
    const std::uint64_t key = unsigned_order_key(v);
    smallest[taken] = v;
    taken += key >> shift < bucket;
    in_bucket[met] = key;
    met += key >> shift == bucket;
  }
  const std::size_t rest = k - below;
  std::nth_element(in_bucket.begin(), in_bucket.begin() + static_cast<std::ptrdiff_t>(rest - 1),
                   in_bucket.begin() + static_cast<std::ptrdiff_t>(met));
  for (std::size_t i = 0; i < rest; ++i) smallest[below + i] = value_of_unsigned_order_key(in_bucket[i]);
  return smallest;
}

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
  const WeightedSums sums = every_row_sums(counts_, values, n, [](double) { return 1.0; }).sums;
  if (std::isfinite(sums.weighted)) return sums.mean();
  // A row of count 0 whose value is infinite or NaN, which adds nothing; an infinite or NaN value
  // counted; or a sum that overflows.
  return counted_mean(counts_, values, n, [](double count, double) { return count; });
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
  // The weights as they stand where each weight of a row with a count, and its exponential, is a
  // normal float (none has lost digits to underflow, none is 0 or infinite) and the sums are
  // finite. The bounds tell it at once unless a row of count 0 has an extreme value.
  const auto factor = [&](double value) { return std::exp(-beta * value); };
  const EveryRowSums direct = every_row_sums(counts_, values, n, factor);
  if (std::isfinite(direct.sums.weighted) && std::isfinite(direct.sums.total)) {
    constexpr double kLeast = std::numeric_limits<double>::min(), kMost = std::numeric_limits<double>::max();
    bool ordinary = direct.least_factor >= kLeast && direct.most_weight <= kMost;
    if (!ordinary) {
      ordinary = true;
      for (std::size_t i = 0; ordinary && i < n; ++i) {
        const double f = factor(values[i]);
        ordinary = counts_[i] == 0 || (std::isnormal(f) && std::isnormal(static_cast<double>(counts_[i]) * f));
      }
    }
    if (ordinary) return direct.sums.mean();
  }

  // Otherwise the same mean with the exponent shifted by the smallest counted value m: every weight
  // lies in [0, count], the one at m is its count, and a value of +inf weighs 0 (at beta > 0).
  double m = std::numeric_limits<double>::infinity();
  bool counted = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (counts_[i] == 0) continue;
    if (std::isnan(values[i])) return kNan;
    m = std::min(m, values[i]);
    counted = true;
  }
  if (!counted) return kNan;  // every count 0
  // At beta = 0 every weight is the count, infinite values included (whose direct weight is
  // exp(0 * inf), NaN).
  if (beta == 0.0) return expectation_value(source);
  if (std::isinf(m)) return m;
  return counted_mean(counts_, values, n,
                      [&](double count, double value) { return count * std::exp(-beta * (value - m)); });
}

std::optional<std::string> Solution::highest_constraint_violations() const {
  if (constraints_.empty()) throw computation("constraints is not set.");
  const std::string* best = nullptr;
  std::size_t most = 0;
  for (const auto& [name, results] : constraints_) {
    const std::size_t violated = results.size() - results.count();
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
  const std::vector<double>& values = values_of(source);
  if (values.empty()) return kNan;
  const std::size_t k = cvar_count(alpha, values.size());
  if (k == values.size()) return exact_mean_of(values);
  return exact_mean_of(smallest_values(values, k));
}

std::size_t cvar_count(double alpha, std::size_t n) {
  const double product = alpha * static_cast<double>(n);
  // A product within 4 units in the last place of a whole number r is r: 0.07 · 100 is
  // 7.000000000000001 in floats, and 7 was meant.
  const double nearest = std::round(product);
  const double wanted =
      std::fabs(product - nearest) <= 4.0 * std::numeric_limits<double>::epsilon() * nearest ? nearest
                                                                                            : std::ceil(product);
  // 0 < alpha <= 1: wanted lies in [0, n].
  return std::clamp<std::size_t>(static_cast<std::size_t>(wanted), 1, std::max<std::size_t>(n, 1));
}

double exact_mean_of(std::span<const double> values) {
  const auto add_terms = [&](ExactSum& sum, int scale) {
    for (const double v : values) sum.add(scaled_down(v, scale));
  };
  // Only finite values overflow: each below 2^1024, the sum of them scaled by 2^-scale stays below
  // 2^1022.
  const auto overflow_scale = [&] { return static_cast<int>(std::bit_width(values.size())) + 2; };
  return exact_mean(add_terms, static_cast<double>(values.size()), overflow_scale);
}

}  // namespace tessaro_core::solution
