#include "util/random/samplers.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "error/error.hpp"

namespace tessaro_util::random {

namespace {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Bound;
using tessaro_types::Bounds;

__extension__ typedef unsigned __int128 U128;

// A side of an Integer variable as a signed 64-bit number. The range test comes before the
// conversion, which is defined only inside it; NaN fails the test.
std::int64_t integer_side(const Bound& side, std::int64_t unbounded) {
  if (!side.is_bounded()) return unbounded;
  const double v = side.value();
  if (!(v >= -0x1p63 && v < 0x1p63)) throw TessaroError(ErrorKind::RandomSampling, "unexpected bounds.");
  return static_cast<std::int64_t>(v);
}

}  // namespace

std::vector<double> sample_binary(ChaCha12Rng& rng, std::size_t n) {
  std::vector<double> values;
  values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) values.push_back(static_cast<double>(rng.next_uint32() >> 31));
  return values;
}

std::vector<double> sample_spin(ChaCha12Rng& rng, std::size_t n) {
  std::vector<double> values;
  values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) values.push_back(2.0 * static_cast<double>(rng.next_uint32() >> 31) - 1.0);
  return values;
}

std::vector<double> sample_integer(ChaCha12Rng& rng, const Bounds& bounds, std::size_t n) {
  const std::int64_t hi = integer_side(bounds.upper, std::numeric_limits<std::int64_t>::max());
  const std::int64_t lo = integer_side(bounds.lower, std::numeric_limits<std::int64_t>::min());
  if (hi < lo) throw tessaro_error::uniform_range_invalid(false);
  // Unsigned, since hi - lo + 1 and lo + offset overflow a signed type on wide ranges.
  const auto low = static_cast<std::uint64_t>(lo);
  const std::uint64_t range = static_cast<std::uint64_t>(hi) - low + 1;  // 0: all 2^64 values
  const std::uint64_t threshold = range == 0 ? 0 : (0 - range) % range;  // (2^64 - range) mod range

  std::vector<double> values;
  values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t drawn = 0;
    if (range == 0) {
      drawn = rng.next_uint64();
    } else {
      for (;;) {
        const U128 product = U128{rng.next_uint64()} * range;
        if (static_cast<std::uint64_t>(product) >= threshold) {
          drawn = low + static_cast<std::uint64_t>(product >> 64);
          break;
        }
      }
    }
    values.push_back(static_cast<double>(static_cast<std::int64_t>(drawn)));
  }
  return values;
}

std::vector<double> sample_real(ChaCha12Rng& rng, const Bounds& bounds, std::size_t n) {
  constexpr double kFiniteMax = std::numeric_limits<double>::max();
  const double lo = bounds.lower.is_bounded() ? bounds.lower.value() : -kFiniteMax;
  const double hi = bounds.upper.is_bounded() ? bounds.upper.value() : kFiniteMax;
  if (!(hi >= lo)) throw tessaro_error::uniform_range_invalid(false);
  // The largest value of (f - 1.0) below: f in [1, 2) has 52 random mantissa bits.
  constexpr double kMaxUnit = 1.0 - 0x1p-52;
  double scale = (hi - lo) / kMaxUnit;
  if (!std::isfinite(scale)) throw tessaro_error::uniform_range_invalid(true);
  // Rounding can carry the largest draw past hi; step the scale down until it cannot.
  while (scale * kMaxUnit + lo > hi) scale = std::nextafter(scale, 0.0);

  std::vector<double> values;
  values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double f = std::bit_cast<double>((rng.next_uint64() >> 12) | 0x3ff0000000000000ULL);
    values.push_back((f - 1.0) * scale + lo);
  }
  return values;
}

}  // namespace tessaro_util::random
