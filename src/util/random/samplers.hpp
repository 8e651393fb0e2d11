// The exact samplers of the random solutions: n uniform values for one variable, drawn one after
// another from the generator and returned as the doubles its column holds. Seeded draws must be
// reproducible, so the words each value takes and the arithmetic that turns them into the value
// are fixed. The bounds are checked before anything is drawn: a failing variable takes no word.
#pragma once

#include <cstddef>
#include <vector>

#include "util/random/chacha12_rng.hpp"
#include "types/bounds.hpp"

namespace tessaro_util::random {

// 0 or 1: the top bit of one 32-bit word per value.
std::vector<double> sample_binary(ChaCha12Rng& rng, std::size_t n);

// -1 or 1: drawn as Binary, b turned into 2b - 1.
std::vector<double> sample_spin(ChaCha12Rng& rng, std::size_t n);

// Whole numbers in [lower, upper], each side truncated toward zero (Unbounded: the signed 64-bit
// extremes), each held as the nearest double. One 64-bit word per attempt; a draw is rejected
// only to avoid bias, never on the full 64-bit range. RandomSampling "unexpected bounds." for a
// bounded side outside [-2^63, 2^63) or NaN, and the empty-range text when lower > upper.
std::vector<double> sample_integer(ChaCha12Rng& rng, const tessaro_types::Bounds& bounds, std::size_t n);

// Doubles in [lower, upper] (Unbounded: the finite extremes), one 64-bit word per value.
// RandomSampling with the empty-range text unless upper >= lower, and with the non-finite text
// when the span (upper - lower) / (1 - 2^-52) is not finite, so also for any Unbounded side.
std::vector<double> sample_real(ChaCha12Rng& rng, const tessaro_types::Bounds& bounds, std::size_t n);

}  // namespace tessaro_util::random
