#include "core/solution/row_hash.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "util/siphash.hpp"
#include "core/table_hash.hpp"
#include "error/fault.hpp"

namespace tessaro_core::solution {

namespace siphash_detail = tessaro_util::siphash_detail;

namespace {

// Shifts each row's bit of the column into its word: whether the value is above 0 (Above) or
// not 0.
template <bool Above>
void pack_bits(std::span<std::uint64_t> words, const double* values) noexcept {
  const std::size_t n = words.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd();
  const __m128i one = _mm_set1_epi64x(1);
  for (; i + 2 <= n; i += 2) {
    const __m128d v = _mm_loadu_pd(values + i);
    const __m128i bit = _mm_and_si128(_mm_castpd_si128(Above ? _mm_cmpgt_pd(v, zero) : _mm_cmpneq_pd(v, zero)), one);
    auto* at = reinterpret_cast<__m128i*>(words.data() + i);
    _mm_storeu_si128(at, _mm_or_si128(_mm_slli_epi64(_mm_loadu_si128(at), 1), bit));
  }
#endif
  for (; i < n; ++i) {
    const bool bit = Above ? values[i] > 0.0 : values[i] != 0.0;
    words[i] = (words[i] << 1) | std::uint64_t{bit};
  }
}

// One word per row, word_of(i) for row i, into rows `first` to `rows` of the SipHash-1-3 states
// v0..v3 (one compression round each).
template <class WordOf>
void compress_rows(std::uint64_t* v0, std::uint64_t* v1, std::uint64_t* v2, std::uint64_t* v3, WordOf&& word_of,
                   std::size_t first, std::size_t rows) noexcept {
  for (std::size_t i = first; i < rows; ++i) siphash_detail::compress(v0[i], v1[i], v2[i], v3[i], word_of(i));
}

#if defined(__x86_64__)

using siphash_detail::Lanes4;

__attribute__((target("avx2"))) inline Lanes4 load4(const std::uint64_t* at) noexcept {
  Lanes4 x;
  std::memcpy(&x, at, sizeof x);
  return x;
}

__attribute__((target("avx2"))) inline void store4(std::uint64_t* at, const Lanes4& x) noexcept {
  std::memcpy(at, &x, sizeof x);
}

// The word of four rows: the bits of four values (every NaN as the positive quiet NaN, as
// row_bits gives it), or four gathered bit words, which are then cleared.
struct ValueWords {
  const double* values;
  __attribute__((target("avx2"))) Lanes4 operator()(std::size_t i) const noexcept {
    const __m256d x = _mm256_loadu_pd(values + i);
    const __m256d nan = _mm256_cmp_pd(x, x, _CMP_UNORD_Q);
    return __builtin_bit_cast(Lanes4,
                              _mm256_blendv_pd(x, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7ff8000000000000LL)), nan));
  }
};
struct BitWords {
  std::uint64_t* words;
  __attribute__((target("avx2"))) Lanes4 operator()(std::size_t i) const noexcept {
    const Lanes4 word = load4(words + i);
    store4(words + i, Lanes4{});
    return word;
  }
};

// compress_rows over four rows at a time, each state word of the four in one register, as far
// as whole fours reach; the rows done.
template <class Words>
__attribute__((target("avx2"))) std::size_t compress_rows_avx2(std::uint64_t* v0, std::uint64_t* v1,
                                                               std::uint64_t* v2, std::uint64_t* v3,
                                                               Words words, std::size_t rows) noexcept {
  std::size_t i = 0;
  for (; i + 4 <= rows; i += 4) {
    Lanes4 a = load4(v0 + i), b = load4(v1 + i), c = load4(v2 + i), d = load4(v3 + i);
    siphash_detail::compress(a, b, c, d, words(i));
    store4(v0 + i, a);
    store4(v1 + i, b);
    store4(v2 + i, c);
    store4(v3 + i, d);
  }
  return i;
}

const bool kRowsByAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

#endif

}  // namespace

RowHasher::RowHasher(std::size_t max_rows)
    : v0_(max_rows), v1_(max_rows), v2_(max_rows), v3_(max_rows), bits_words_(max_rows) {}

void RowHasher::start(std::span<std::uint64_t> hashes) {
  TESSARO_CHECK(hashes.size() <= v0_.size(), "a tile of rows larger than the row hasher's");
  hashes_ = hashes;
  const HashKey& key = process_hash_key();
  const siphash_detail::State initial = siphash_detail::initial_state(key.k0, key.k1);
  std::fill_n(v0_.begin(), hashes.size(), initial.v0);
  std::fill_n(v1_.begin(), hashes.size(), initial.v1);
  std::fill_n(v2_.begin(), hashes.size(), initial.v2);
  std::fill_n(v3_.begin(), hashes.size(), initial.v3);
  words_ = 0;
  std::fill_n(bits_words_.begin(), hashes.size(), 0);
  bits_ = 0;
}

void RowHasher::add(ColumnKind kind, const double* values) noexcept {
  const std::size_t rows = hashes_.size();
  switch (kind) {
    case ColumnKind::Binary: pack_bits<false>(std::span(bits_words_).first(rows), values); break;
    case ColumnKind::Spin: pack_bits<true>(std::span(bits_words_).first(rows), values); break;
    case ColumnKind::Integer:
    case ColumnKind::Real: {
      std::size_t done = 0;
#if defined(__x86_64__)
      if (kRowsByAvx2) done = compress_rows_avx2(v0_.data(), v1_.data(), v2_.data(), v3_.data(), ValueWords{values}, rows);
#endif
      compress_rows(
          v0_.data(), v1_.data(), v2_.data(), v3_.data(), [values](std::size_t i) { return row_bits(values[i]); }, done,
          rows);
      ++words_;
      return;
    }
  }
  if (++bits_ == 64) take_bits();
}

void RowHasher::add_bits(ColumnKind kind, const std::uint64_t* bits, std::size_t first) noexcept {
  // A binary bit 1 is the value 1, not 0; a spin bit 1 is the value -1, not above 0.
  const std::uint64_t flip = kind == ColumnKind::Spin ? 1 : 0;
  const std::size_t rows = hashes_.size();
  for (std::size_t i = 0; i < rows; ++i) {
    const std::size_t k = first + i;
    bits_words_[i] = (bits_words_[i] << 1) | (((bits[k / 64] >> (k % 64)) & 1u) ^ flip);
  }
  if (++bits_ == 64) take_bits();
}

void RowHasher::take_bits() noexcept {
  const std::size_t rows = hashes_.size();
  std::uint64_t* const bits = bits_words_.data();
  std::size_t done = 0;
#if defined(__x86_64__)
  if (kRowsByAvx2) done = compress_rows_avx2(v0_.data(), v1_.data(), v2_.data(), v3_.data(), BitWords{bits}, rows);
#endif
  compress_rows(
      v0_.data(), v1_.data(), v2_.data(), v3_.data(), [bits](std::size_t i) { return std::exchange(bits[i], 0); },
      done, rows);
  ++words_;
  bits_ = 0;
}

void RowHasher::finish() noexcept {
  if (bits_ != 0) take_bits();
  // SipHash's last block: the length's low byte on top, no bytes below (every row took in whole
  // words).
  const std::uint64_t last = ((8 * words_) & 0xff) << 56;
  for (std::size_t i = 0; i < hashes_.size(); ++i) hashes_[i] = siphash_detail::finish(v0_[i], v1_[i], v2_[i], v3_[i], last);
}

}  // namespace tessaro_core::solution
