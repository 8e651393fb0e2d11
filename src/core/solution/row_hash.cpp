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

#include "util/bits.hpp"
#include "util/isa.hpp"
#include "util/siphash.hpp"
#include "core/table_hash.hpp"
#include "error/fault.hpp"

namespace tessaro_core::solution {

namespace siphash_detail = tessaro_util::siphash_detail;

namespace {

// The bits of n values as words of 64 rows: whether each value is above 0 (Above) or not 0.
template <bool Above>
void pack_values(std::uint64_t* words, const double* values, std::size_t n) noexcept {
  for (std::size_t first = 0; first < n; first += 64) {
    const std::size_t count = std::min<std::size_t>(64, n - first);
    const double* v = values + first;
    std::uint64_t word = 0;
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    for (; j + 2 <= count; j += 2) {
      const __m128d pair = _mm_loadu_pd(v + j);
      const int bits = _mm_movemask_pd(Above ? _mm_cmpgt_pd(pair, zero) : _mm_cmpneq_pd(pair, zero));
      word |= static_cast<std::uint64_t>(bits) << j;
    }
#endif
    for (; j < count; ++j) word |= std::uint64_t{Above ? v[j] > 0.0 : v[j] != 0.0} << j;
    words[first / 64] = word;
  }
}

// Transposes a 64 x 64 bit matrix of 64 words: bit j of word i becomes bit i of word j. Blocks of
// half the width swap across the diagonal, then blocks of a quarter inside them, and so on.
void transpose64(std::uint64_t* a) noexcept {
  std::uint64_t mask = 0x00000000ffffffffULL;
  for (unsigned j = 32; j != 0; j >>= 1, mask ^= mask << j) {
    for (unsigned k = 0; k < 64; k = (k + j + 1) & ~j) {
      const std::uint64_t t = ((a[k] >> j) ^ a[k + j]) & mask;
      a[k] ^= t << j;
      a[k + j] ^= t;
    }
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
// row_bits gives it), or four gathered bit words.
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
  const std::uint64_t* words;
  __attribute__((target("avx2"))) Lanes4 operator()(std::size_t i) const noexcept { return load4(words + i); }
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

const bool kRowsByAvx2 = tessaro_util::isa_allows(tessaro_util::Isa::avx2);

#endif

}  // namespace

RowHasher::RowHasher(std::size_t max_rows)
    : v0_(max_rows),
      v1_(max_rows),
      v2_(max_rows),
      v3_(max_rows),
      tile_words_(tessaro_util::words_for(max_rows)),
      value_bits_(64 * tile_words_),
      row_words_(max_rows) {
  waiting_.reserve(64);
}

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
  waiting_.clear();
}

void RowHasher::add(ColumnKind kind, const double* values) noexcept {
  const std::size_t rows = hashes_.size();
  const auto wait_with_bits = [&](auto pack) {
    std::uint64_t* words = value_bits_.data() + waiting_.size() * tile_words_;
    pack(words, values, rows);
    waiting_.push_back(BitColumn{words, 0, 0});
    if (waiting_.size() == 64) take_bits();
  };
  switch (kind) {
    case ColumnKind::Binary: return wait_with_bits(pack_values<false>);
    case ColumnKind::Spin: return wait_with_bits(pack_values<true>);
    case ColumnKind::Integer:
    case ColumnKind::Real: break;
  }
  std::size_t done = 0;
#if defined(__x86_64__)
  if (kRowsByAvx2) done = compress_rows_avx2(v0_.data(), v1_.data(), v2_.data(), v3_.data(), ValueWords{values}, rows);
#endif
  compress_rows(
      v0_.data(), v1_.data(), v2_.data(), v3_.data(), [values](std::size_t i) { return row_bits(values[i]); }, done,
      rows);
  ++words_;
}

void RowHasher::add_bits(ColumnKind kind, const std::uint64_t* bits, std::size_t first) noexcept {
  // A binary bit 1 is the value 1, not 0; a spin bit 1 is the value -1, not above 0.
  std::uint64_t flip = 0;
  switch (kind) {
    case ColumnKind::Binary: break;
    case ColumnKind::Spin: flip = ~std::uint64_t{0}; break;
    case ColumnKind::Integer:
    case ColumnKind::Real: break;  // never held as bits
  }
  waiting_.push_back(BitColumn{bits, first, flip});
  if (waiting_.size() == 64) take_bits();
}

void RowHasher::take_bits() noexcept {
  const std::size_t rows = hashes_.size();
  const std::size_t count = waiting_.size();
  // Per 64 rows: word count - 1 - c holds column c's bits, so that after the transpose row r's
  // word holds column c at bit count - 1 - c, the first column highest, as they gather one by one.
  std::uint64_t block[64];
  for (std::size_t first = 0; first < rows; first += 64) {
    const std::size_t last = std::min<std::size_t>(first + 64, rows) - 1;  // the last row of these
    for (std::size_t c = 0; c < count; ++c) {
      const BitColumn& column = waiting_[c];
      block[count - 1 - c] = tessaro_util::bits_from(column.words, column.first + first, last + 1 - first) ^ column.flip;
    }
    std::fill(block + count, block + 64, 0);
    transpose64(block);
    std::copy_n(block, last + 1 - first, row_words_.begin() + static_cast<std::ptrdiff_t>(first));
  }
  const std::uint64_t* const words = row_words_.data();
  std::size_t done = 0;
#if defined(__x86_64__)
  if (kRowsByAvx2) done = compress_rows_avx2(v0_.data(), v1_.data(), v2_.data(), v3_.data(), BitWords{words}, rows);
#endif
  compress_rows(
      v0_.data(), v1_.data(), v2_.data(), v3_.data(), [words](std::size_t i) { return words[i]; }, done, rows);
  ++words_;
  waiting_.clear();
}

void RowHasher::finish() noexcept {
  if (!waiting_.empty()) take_bits();
  // SipHash's last block: the length's low byte on top, no bytes below (every row took in whole
  // words).
  const std::uint64_t last = ((8 * words_) & 0xff) << 56;
  for (std::size_t i = 0; i < hashes_.size(); ++i) hashes_[i] = siphash_detail::finish(v0_[i], v1_[i], v2_[i], v3_[i], last);
}

}  // namespace tessaro_core::solution
