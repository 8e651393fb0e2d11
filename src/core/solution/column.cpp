#include "core/solution/column.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/solution/row_hash.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"
#include "types/excerpt.hpp"
#include "types/number_text.hpp"
#include "util/bits.hpp"
#include "util/isa.hpp"
#include "util/cow_ptr.hpp"
#include "util/huge_pages.hpp"

namespace tessaro_core::solution {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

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

// Whether every value passes the tolerance rule of K; each that passes is replaced by its whole
// number, one that fails stays as it is (for the note on the refusal).
template <ColumnKind K>
bool convert_span(std::span<double> values, double t) noexcept {
  bool ok = true;
  for (double& v : values) {
    double r = 0.0;
    const bool good = round_tolerant<K>(v, t, r);
    v = good ? r : v;
    ok &= good;
  }
  return ok;
}

// round_tolerant of the kind `kind`; Real takes every value as it is.
bool round_tolerant(ColumnKind kind, double v, double t, double& out) noexcept {
  switch (kind) {
    case ColumnKind::Binary: return round_tolerant<ColumnKind::Binary>(v, t, out);
    case ColumnKind::Spin: return round_tolerant<ColumnKind::Spin>(v, t, out);
    case ColumnKind::Integer: return round_tolerant<ColumnKind::Integer>(v, t, out);
    case ColumnKind::Real: break;
  }
  out = v;
  return true;
}

// The refusal of `value` at `row` of the variable `name`'s column of `kind`, with a note that
// names them and what the variable takes.
TessaroError incompatible(ColumnKind kind, double value, std::size_t row, double t, std::string_view name) {
  std::string note = "row " + std::to_string(row) + " gives the " + kind_name(kind) + " variable";
  if (!name.empty()) note += " '" + tessaro_types::excerpt(name) + "'";
  note += " the value ";
  tessaro_types::append_plain(note, value);
  note += ", which it does not take: ";
  switch (kind) {
    case ColumnKind::Binary: note += "0 or 1"; break;
    case ColumnKind::Spin: note += "-1 or 1"; break;
    case ColumnKind::Integer:
    case ColumnKind::Real: note += "a whole number from -2^63 to below 2^63"; break;
  }
  note += ", within the tolerance ";
  tessaro_types::append_plain(note, t);
  TessaroError error(ErrorKind::SampleIncompatibleVtype);
  error.add_note(note);
  return error;
}

// The refusal of the first value of `values` (a column of `kind` from row `first` on, its refused
// values as they were given) that the tolerance rule refuses.
TessaroError first_incompatible(ColumnKind kind, std::span<const double> values, std::size_t first, double t,
                                std::string_view name) {
  std::size_t i = 0;
  for (double r = 0.0; i + 1 < values.size() && round_tolerant(kind, values[i], t, r);) ++i;
  return incompatible(kind, values[i], first + i, t, name);
}

// The exact values of K, as samplers give them: 0 or 1 (binary), -1 or 1 (spin), a whole number
// from -2^63 inclusive to 2^63 exclusive (integer). Decided without branching; a value that
// passes is its own whole number under the tolerance rule. Whole: below 2^52, adding and taking
// away 2^52 rounds |v| to a whole number and leaves it as it is only when it is one; from 2^52 on
// every double is whole.
template <ColumnKind K>
inline bool is_exact(double v) noexcept {
  if constexpr (K == ColumnKind::Binary) {
    return (v == 0.0) | (v == 1.0);
  } else if constexpr (K == ColumnKind::Spin) {
    return (v == -1.0) | (v == 1.0);
  } else {
    constexpr double kTwoTo52 = 4503599627370496.0;
    const double a = std::fabs(v);
    return (((a + kTwoTo52) - kTwoTo52 == a) | (a >= kTwoTo52)) & (v >= -kTwoTo63) & (v < kTwoTo63);
  }
}

#if defined(__SSE2__)
template <ColumnKind K>
inline __m128d is_exact(__m128d v) noexcept {
  const __m128d one = _mm_set1_pd(1.0);
  if constexpr (K == ColumnKind::Binary) {
    return _mm_or_pd(_mm_cmpeq_pd(v, _mm_setzero_pd()), _mm_cmpeq_pd(v, one));
  } else if constexpr (K == ColumnKind::Spin) {
    return _mm_or_pd(_mm_cmpeq_pd(v, _mm_set1_pd(-1.0)), _mm_cmpeq_pd(v, one));
  } else {
    const __m128d two_to_52 = _mm_set1_pd(4503599627370496.0);
    const __m128d a = _mm_andnot_pd(_mm_set1_pd(-0.0), v);
    const __m128d whole =
        _mm_or_pd(_mm_cmpeq_pd(_mm_sub_pd(_mm_add_pd(a, two_to_52), two_to_52), a), _mm_cmpge_pd(a, two_to_52));
    const __m128d in_range =
        _mm_and_pd(_mm_cmpge_pd(v, _mm_set1_pd(-kTwoTo63)), _mm_cmplt_pd(v, _mm_set1_pd(kTwoTo63)));
    return _mm_and_pd(whole, in_range);
  }
}
#endif

// Whether every value is an exact value of K; each becomes v + 0.0 (-0.0 turns 0.0, the rest stay),
// which leaves the tolerance rule's answer unchanged for a value that is not exact. A spin column
// is left as it is (its exact values are no zeros), so that a refused -0.0 is noted as given.
template <ColumnKind K>
bool exact_span(std::span<double> values) noexcept {
  double* v = values.data();
  const std::size_t n = values.size();
  std::size_t i = 0;
  bool ok = true;
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd();
  __m128d all = _mm_castsi128_pd(_mm_set1_epi32(-1));
  for (; i + 2 <= n; i += 2) {
    const __m128d pair = _mm_loadu_pd(v + i);
    all = _mm_and_pd(all, is_exact<K>(pair));
    if constexpr (K != ColumnKind::Spin) _mm_storeu_pd(v + i, _mm_add_pd(pair, zero));
  }
  ok = _mm_movemask_pd(all) == 3;
#endif
  for (; i < n; ++i) {
    ok &= is_exact<K>(v[i]);
    if constexpr (K != ColumnKind::Spin) v[i] += 0.0;
  }
  return ok;
}

// The values of a column of kind `kind` converted in place as push_tolerant would (the exact test
// first, the tolerance rule only when it fails), or false.
template <ColumnKind K>
bool convert_values(std::span<double> values, double t) noexcept {
  return exact_span<K>(values) || convert_span<K>(values, t);
}

bool convert_values(ColumnKind kind, std::span<double> values, double t) noexcept {
  switch (kind) {
    case ColumnKind::Binary: return convert_values<ColumnKind::Binary>(values, t);
    case ColumnKind::Spin: return convert_values<ColumnKind::Spin>(values, t);
    case ColumnKind::Integer: return convert_values<ColumnKind::Integer>(values, t);
    case ColumnKind::Real: break;
  }
  return true;
}

// Whether `v` is held as a bit in a packed column of `kind`: one of the two values of its bits, to
// the bit (binary: 0.0, not -0.0, or 1.0; spin: -1.0 or 1.0).
inline bool packable(ColumnKind kind, double v) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  return (bits == std::bit_cast<std::uint64_t>(bit_value(kind, true))) |
         (bits == std::bit_cast<std::uint64_t>(bit_value(kind, false)));
}

// The bit of a packable value: 1 for the value of a bit 1 (a binary 1.0, a spin -1.0).
inline std::uint64_t packed_bit(ColumnKind kind, double v) noexcept { return v == bit_value(kind, true) ? 1u : 0u; }

// Whether every value is held as a bit in a packed column of K (packable), two at a time where
// SSE2 is.
template <ColumnKind K>
bool all_pack(std::span<const double> values) noexcept {
  const double* v = values.data();
  const std::size_t n = values.size();
  std::size_t i = 0;
  bool ok = true;
#if defined(__SSE2__)
  const __m128d one = _mm_set1_pd(bit_value(K, true));
  const __m128d zero = _mm_set1_pd(bit_value(K, false));
  __m128d all = _mm_castsi128_pd(_mm_set1_epi32(-1));
  __m128d signs = _mm_setzero_pd();
  for (; i + 2 <= n; i += 2) {
    const __m128d pair = _mm_loadu_pd(v + i);
    all = _mm_and_pd(all, _mm_or_pd(_mm_cmpeq_pd(pair, one), _mm_cmpeq_pd(pair, zero)));
    // A sign where a bit stands for 0.0: -0.0 compares equal to it and does not pack.
    if constexpr (bit_value(K, false) == 0.0) signs = _mm_or_pd(signs, pair);
  }
  ok = _mm_movemask_pd(all) == 3 && _mm_movemask_pd(signs) == 0;
#endif
  for (; i < n; ++i) ok &= packable(K, v[i]);
  return ok;
}

// Writes the bits of `values`, every one of which packs, to words_for(values.size()) words at
// `out`. Two values at a time where SSE2 is.
template <ColumnKind K>
void pack_words(std::span<const double> values, std::uint64_t* out) noexcept {
  const double* v = values.data();
  const std::size_t n = values.size();
  for (std::size_t first = 0; first < n; first += 64) {
    const std::size_t count = std::min<std::size_t>(64, n - first);
    std::uint64_t word = 0;
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(bit_value(K, true));
    for (; j + 2 <= count; j += 2) {
      word |= static_cast<std::uint64_t>(_mm_movemask_pd(_mm_cmpeq_pd(_mm_loadu_pd(v + first + j), one))) << j;
    }
#endif
    for (; j < count; ++j) word |= packed_bit(K, v[first + j]) << j;
    out[first / 64] = word;
  }
}

void pack_words(ColumnKind kind, std::span<const double> values, std::uint64_t* out) {
  switch (kind) {
    case ColumnKind::Binary: return pack_words<ColumnKind::Binary>(values, out);
    case ColumnKind::Spin: return pack_words<ColumnKind::Spin>(values, out);
    case ColumnKind::Integer:
    case ColumnKind::Real: break;  // never held as bits
  }
  tessaro_error::raise_fault("bits for a column of whole numbers or reals");
}

// The bits of a matrix of 1 to 64 rows read along its rows, for its first `count` columns: words[k]
// gets column k's bits, and whole[k] tells whether each of its values is one of the two a bit of
// its kind stands for, to the bit (never for a kind not held as bits).
void pack_along_rows(const StridedMatrix& matrix, std::span<const ColumnKind> kinds, std::size_t count,
                     std::vector<std::uint64_t>& words, std::vector<std::uint8_t>& whole) {
  std::vector<std::uint64_t> one(count);
  std::vector<std::uint64_t> zero(count);
  words.assign(count, 0);
  whole.assign(count, 0);
  for (std::size_t k = 0; k < count; ++k) {
    if (!holds_bits(kinds[k])) continue;
    one[k] = std::bit_cast<std::uint64_t>(bit_value(kinds[k], true));
    zero[k] = std::bit_cast<std::uint64_t>(bit_value(kinds[k], false));
    whole[k] = 1;
  }
  if (std::find(whole.begin(), whole.end(), 1) == whole.end()) return;  // no column held as bits
  for (std::size_t i = 0; i < matrix.rows; ++i) {
    const char* at = matrix.data + static_cast<std::ptrdiff_t>(i) * matrix.row_stride;
    for (std::size_t k = 0; k < count; ++k, at += matrix.column_stride) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, at, sizeof bits);
      const bool is_one = bits == one[k];
      words[k] |= static_cast<std::uint64_t>(is_one) << i;
      whole[k] &= static_cast<std::uint8_t>(is_one | (bits == zero[k]));
    }
  }
}

// Appends the bits of `values`, every one of which packs, to a list of `size` bits in `bits`
// (`size` a multiple of 64).
void pack_exact(ColumnKind kind, std::span<const double> values, std::vector<std::uint64_t>& bits, std::size_t size) {
  bits.resize(size / 64 + tessaro_util::words_for(values.size()));
  pack_words(kind, values, bits.data() + size / 64);
}

// Whether every value packs in a column of `kind` (false for a kind never held as bits).
bool all_pack(ColumnKind kind, std::span<const double> values) noexcept {
  switch (kind) {
    case ColumnKind::Binary: return all_pack<ColumnKind::Binary>(values);
    case ColumnKind::Spin: return all_pack<ColumnKind::Spin>(values);
    case ColumnKind::Integer:
    case ColumnKind::Real: break;
  }
  return false;
}

// Appends the bits of `values` as pack_exact when every value packs; false, with `bits` as it was,
// otherwise.
bool pack_into(ColumnKind kind, std::span<const double> values, std::vector<std::uint64_t>& bits, std::size_t size) {
  if (!all_pack(kind, values)) return false;
  pack_exact(kind, values, bits, size);
  return true;
}

// How expand_bits lays a value down: Store writes it, Add adds it to what is there.
enum class Lay { Store, Add };

template <Lay lay>
void lay_down(double& at, double value) noexcept {
  at = lay == Lay::Add ? at + value : value;
}

#if defined(__x86_64__)
// expand_bits four values at a time: each lane tests its bit of the word and picks its value.
template <Lay lay>
__attribute__((target("avx2"))) void expand_bits_avx2(const std::uint64_t* bits, std::size_t first, std::size_t count,
                                                     double one, double zero, double* out) noexcept {
  const __m256i lanes = _mm256_set_epi64x(8, 4, 2, 1);
  const __m256d ones = _mm256_set1_pd(one);
  const __m256d zeros = _mm256_set1_pd(zero);
  for (std::size_t done = 0; done < count; done += 64) {
    const std::size_t n = std::min<std::size_t>(64, count - done);
    const std::uint64_t word = tessaro_util::bits_from(bits, first + done, n);
    double* at = out + done;
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
      const __m256i bit = _mm256_and_si256(_mm256_set1_epi64x(static_cast<long long>(word >> j)), lanes);
      __m256d picked = _mm256_blendv_pd(zeros, ones, _mm256_castsi256_pd(_mm256_cmpeq_epi64(bit, lanes)));
      if constexpr (lay == Lay::Add) picked = _mm256_add_pd(_mm256_loadu_pd(at + j), picked);
      _mm256_storeu_pd(at + j, picked);
    }
    for (; j < n; ++j) lay_down<lay>(at[j], ((word >> j) & 1u) != 0 ? one : zero);
  }
}

const bool kExpandByAvx2 = tessaro_util::isa_allows(tessaro_util::Isa::avx2);
#endif

// Values [first, first + count) of a bit list as doubles laid into out: `one` for a bit 1, `zero`
// for a bit 0; four at a time where AVX2 is (200 instructions for a block of 32 against 244 two at a
// time from a table of the four pairs).
template <Lay lay = Lay::Store>
void expand_bits(const std::uint64_t* bits, std::size_t first, std::size_t count, double one, double zero,
                 double* out) noexcept {
#if defined(__x86_64__)
  if (kExpandByAvx2) return expand_bits_avx2<lay>(bits, first, count, one, zero, out);
#endif
  const double pairs[4][2] = {{zero, zero}, {one, zero}, {zero, one}, {one, one}};
  for (std::size_t done = 0; done < count; done += 64) {
    const std::size_t n = std::min<std::size_t>(64, count - done);
    const std::uint64_t word = tessaro_util::bits_from(bits, first + done, n);
    double* at = out + done;
    std::size_t j = 0;
    for (; j + 2 <= n; j += 2) {
      const double* pair = pairs[(word >> j) & 3u];
      lay_down<lay>(at[j], pair[0]);
      lay_down<lay>(at[j + 1], pair[1]);
    }
    if (j < n) lay_down<lay>(at[j], ((word >> j) & 1u) != 0 ? one : zero);
  }
}

// The `size` values of a packed list: `one` for a bit 1, `zero` for a bit 0.
std::vector<double> unpack(const std::uint64_t* bits, std::size_t size, double one, double zero) {
  std::vector<double> out = tessaro_util::reserved_on_huge_pages<double>(size);
  out.resize(size);
  expand_bits(bits, 0, size, one, zero, out.data());
  return out;
}

// The bits at `rows` of a packed list, in that order.
std::vector<std::uint64_t> gather_bits(const std::uint64_t* bits, std::span<const std::size_t> rows) {
  std::vector<std::uint64_t> out(tessaro_util::words_for(rows.size()), 0);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    out[k / 64] |= std::uint64_t{tessaro_util::word_bit(bits, rows[k])} << (k % 64);
  }
  return out;
}

// ---- reading a matrix ----

// Matrix rows are converted in tiles of this many rows.
constexpr std::size_t kTileRows = 128;
static_assert(kTileRows % 64 == 0, "a tile's bits start a word");

}  // namespace

bool operator==(const Assignment& a, const Assignment& b) noexcept {
  if (a.kind != b.kind) return false;
  return a.is_real() ? a.real == b.real : a.integer == b.integer;
}

Column::Column(ColumnKind kind, std::vector<double> values) : kind_(kind) {
  if (values.empty()) return;
  cells_ = std::make_shared<Cells>();
  if (pack_into(kind, values, cells_->bits, 0)) {
    cells_->packed = true;
    cells_->rows = values.size();
    return;
  }
  cells_->values = std::move(values);
}

Column Column::from_bits(ColumnKind kind, std::vector<std::uint64_t> bits, std::size_t size) {
  TESSARO_CHECK(holds_bits(kind), "bits for a column of whole numbers or reals");
  TESSARO_CHECK(bits.size() == tessaro_util::words_for(size), "bits for another number of values");
  Column column(kind);
  if (size == 0) return column;
  column.cells_ = std::make_shared<Cells>();
  column.cells_->packed = true;
  column.cells_->rows = size;
  column.cells_->bits = std::move(bits);
  return column;
}

const std::vector<double>& Column::no_values() noexcept {
  static const std::vector<double> none;
  return none;
}

const std::vector<double>& Column::values() const {
  if (!cells_) return no_values();
  const Cells& cells = *cells_;
  if (!cells.packed) return cells.values;
  std::call_once(cells.unpack_once,
                 [&] { cells.unpacked = unpack(cells.words(), cells.rows, bit_value(true), bit_value(false)); });
  return cells.unpacked;
}

void ColumnReader::read_rows(std::size_t first, std::size_t count, double* out) const noexcept {
  if (packed_) {
    expand_bits(static_cast<const std::uint64_t*>(data_), first, count, bit_value(kind_, true), bit_value(kind_, false),
                out);
  } else {
    std::memcpy(out, static_cast<const double*>(data_) + first, count * sizeof(double));
  }
}

void Column::add_scaled(std::size_t first, std::size_t count, double weight, double* out) const noexcept {
  if (count == 0) return;
  if (cells_->packed) {
    // weight * value computed once per value of the kind, the same product the sum would make.
    expand_bits<Lay::Add>(cells_->words(), first, count, weight * bit_value(true), weight * bit_value(false), out);
  } else {
    const double* values = cells_->values.data() + first;
    for (std::size_t k = 0; k < count; ++k) out[k] += weight * values[k];
  }
}

void Column::check_invariants() const {
  if (!cells_) return;
  const Cells& cells = *cells_;
  if (!cells.packed) {
    TESSARO_CHECK(cells.bits.empty() && cells.word == 0 && cells.unpacked.empty(), "a column of doubles holding bits");
    return;
  }
  TESSARO_CHECK(holds_bits(kind_), "a packed column of whole numbers or reals");
  TESSARO_CHECK(cells.values.empty(), "a packed column holding values beside its bits");
  TESSARO_CHECK(cells.rows > 0, "a packed column without values");
  TESSARO_CHECK(cells.bits.empty() ? cells.rows <= 64 : cells.bits.size() == tessaro_util::words_for(cells.rows) &&
                                                            cells.word == 0,
                "a packed column's words for another size");
  TESSARO_CHECK(cells.rows % 64 == 0 || (cells.words()[cells.num_words() - 1] >> (cells.rows % 64)) == 0,
                "a packed column with bits past its values");
  if (cells.unpacked.empty()) return;
  TESSARO_CHECK(cells.unpacked.size() == cells.rows, "a packed column's doubles of another size");
  for (std::size_t i = 0; i < cells.rows; ++i) {
    TESSARO_CHECK(std::bit_cast<std::uint64_t>(cells.unpacked[i]) ==
                      std::bit_cast<std::uint64_t>(bit_value(tessaro_util::word_bit(cells.words(), i))),
                  "a packed column's doubles other than its bits");
  }
}

std::vector<double>& Column::own_values() {
  if (!cells_) {
    cells_ = std::make_shared<Cells>();
  } else if (cells_->packed) {
    auto cells = std::make_shared<Cells>();
    cells->values = unpack(cells_->words(), cells_->rows, bit_value(true), bit_value(false));
    cells_ = std::move(cells);
  } else {
    tessaro_util::owned_value(cells_);
  }
  return cells_->values;
}

Column::Cells& Column::own_packed() {
  // The doubles of a packed column held alone are dropped by the copy, as the change leaves them behind.
  if (!tessaro_util::holds_alone(cells_) || !cells_->unpacked.empty()) {
    cells_ = std::make_shared<Cells>(std::as_const(*cells_));
  }
  // Bits held in a word move to the list that grows.
  Cells& cells = *cells_;
  if (cells.bits.empty()) cells.bits.push_back(std::exchange(cells.word, 0));
  return cells;
}

void Column::append(double v) {
  if (packed() && packable(kind_, v)) {
    Cells& cells = own_packed();
    const std::uint64_t bit = packed_bit(kind_, v);
    if (cells.rows % 64 == 0) cells.bits.push_back(0);
    cells.bits.back() |= bit << (cells.rows % 64);
    ++cells.rows;
    return;
  }
  own_values().push_back(v);
}

Column Column::with(const Assignment& value) { return Column(value.kind, std::vector<double>{value.as_double()}); }

void Column::push(const Assignment& value) {
  if (value.kind != kind_) throw TessaroError(ErrorKind::Dtype, kind_name(value.kind));
  append(value.as_double());
}

double Column::tolerant_value(ColumnKind kind, double v, std::optional<double> tol, std::string_view name,
                              std::size_t row) {
  if (kind_storage(kind) == ColumnStorage::Double) return v;
  const double t = checked_tolerance(tol);
  double r = 0.0;
  if (!round_tolerant(kind, v, t, r)) throw incompatible(kind, v, row, t, name);
  return r;
}

Column Column::tolerant(ColumnKind kind, std::vector<double>&& values, std::optional<double> tol,
                        std::string_view name) {
  if (kind_storage(kind) == ColumnStorage::Double || values.empty()) return Column(kind, std::move(values));
  const double t = checked_tolerance(tol);
  if (!convert_values(kind, values, t)) throw first_incompatible(kind, values, 0, t, name);
  if (!holds_bits(kind)) return Column(kind, std::move(values));
  // Converted binary and spin values all pack: packed without asking each again.
  std::vector<std::uint64_t> bits;
  pack_exact(kind, values, bits, 0);
  return from_bits(kind, std::move(bits), values.size());
}

// What the matrix read of `tolerant` shares between its two layouts: the matrix, the kinds and
// names of the columns read, the tolerance, and the one step both take for a column's tile.
struct Column::MatrixRead {
  const StridedMatrix& matrix;
  std::span<const ColumnKind> kinds;
  std::span<const std::string_view> names;
  std::size_t count;  // the columns read: kinds.size(), at most the matrix's
  double t;           // the tolerance (0 when no column is checked)
  bool hashed;        // whether the rows are hashed: a single row has no other to fold with

  // Column k's values in the rows [first, first + n) (n at most kTileRows) copied into `tile` from
  // where they lie and converted as push_tolerant would, or the refusal of the first value that is
  // not taken. The tile's rows stay in cache while its columns are read one after the other,
  // whatever the layout. The element a few columns ahead is asked for early: in a layout whose rows
  // lie far apart, no prefetcher foresees it.
  std::span<double> read_tile(std::size_t k, std::size_t first, std::size_t n, std::array<double, kTileRows>& tile) const {
    constexpr std::ptrdiff_t kAhead = 8;
    const std::ptrdiff_t ahead = kAhead * matrix.column_stride;
    const bool prefetch = k + kAhead < count;
    const char* at = matrix.data + static_cast<std::ptrdiff_t>(first) * matrix.row_stride +
                     static_cast<std::ptrdiff_t>(k) * matrix.column_stride;
    for (std::size_t i = 0; i < n; ++i, at += matrix.row_stride) {
      std::memcpy(&tile[i], at, sizeof(double));
      if (prefetch) __builtin_prefetch(at + ahead);
    }
    const std::span<double> tiled(tile.data(), n);
    if (!convert_values(kinds[k], tiled, t)) {
      throw first_incompatible(kinds[k], tiled, first, t, k < names.size() ? names[k] : std::string_view());
    }
    return tiled;
  }
};

MatrixColumns Column::tolerant(const StridedMatrix& matrix, std::span<const ColumnKind> kinds,
                               std::optional<double> tol, std::span<const std::string_view> names,
                               MatrixCells cells) {
  const std::size_t rows = matrix.rows;
  const std::size_t count = std::min(kinds.size(), matrix.columns);
  // Only values of another kind than Real are checked, the tolerance before any of them.
  double t = 0.0;
  if (rows > 0 && std::any_of(kinds.begin(), kinds.begin() + static_cast<std::ptrdiff_t>(count),
                              [](ColumnKind kind) { return kind_storage(kind) != ColumnStorage::Double; })) {
    t = checked_tolerance(tol);
  }
  const MatrixRead read{matrix, kinds, names, count, t, rows > 1};
  if (cells == MatrixCells::Shared && rows > 0 && rows <= 64 && count > 0) return block_of_columns(read);
  return columns_one_by_one(read);
}

MatrixColumns Column::block_of_columns(const MatrixRead& read) {
  const std::size_t rows = read.matrix.rows;
  const std::size_t count = read.count;
  // The columns held as bits whose values are already those of their bits are packed in one pass
  // along the rows, as a row-major matrix lies; the others are read below, column by column. Every
  // column's values go into its cells of the one block, a binary or spin column's bits in its word.
  std::vector<std::uint64_t> row_words;
  std::vector<std::uint8_t> whole;
  pack_along_rows(read.matrix, read.kinds, count, row_words, whole);
  const std::shared_ptr<Cells[]> block = std::make_shared<Cells[]>(count);
  MatrixColumns out;
  out.cells = MatrixCells::Shared;
  if (read.hashed) out.row_hashes.resize(rows);
  RowHasher hasher(read.hashed ? rows : 0);
  if (read.hashed) hasher.start(out.row_hashes);
  std::array<double, kTileRows> tile;
  for (std::size_t k = 0; k < count; ++k) {
    const ColumnKind kind = read.kinds[k];
    Cells& made = block[k];
    if (whole[k]) {
      made.word = row_words[k];
    } else {
      const std::span<double> values = read.read_tile(k, 0, rows, tile);
      if (!holds_bits(kind)) {
        if (read.hashed) hasher.add(kind, values.data());
        made.values.assign(values.begin(), values.end());
        continue;
      }
      pack_words(kind, values, &made.word);
    }
    if (read.hashed) hasher.add_bits(kind, &made.word, 0);
  }
  if (read.hashed) hasher.finish();
  out.columns.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    Cells& made = block[k];
    made.packed = holds_bits(read.kinds[k]);
    made.rows = made.packed ? rows : 0;
    Column& column = out.columns.emplace_back(read.kinds[k]);
    column.cells_ = std::shared_ptr<Cells>(block, &made);
  }
  return out;
}

MatrixColumns Column::columns_one_by_one(const MatrixRead& read) {
  const std::size_t rows = read.matrix.rows;
  const std::size_t count = read.count;
  // Binary and spin columns are packed as they are read (their converted values all pack) and
  // hashed from their bits; the others gather their doubles.
  std::vector<std::vector<double>> values(count);
  std::vector<std::vector<std::uint64_t>> bits(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (holds_bits(read.kinds[k])) {
      bits[k].reserve(tessaro_util::words_for(rows));
    } else {
      values[k] = tessaro_util::reserved_on_huge_pages<double>(rows);
    }
  }
  MatrixColumns out;
  if (read.hashed) out.row_hashes.resize(rows);
  RowHasher hasher(read.hashed ? std::min(rows, kTileRows) : 0);
  std::array<double, kTileRows> tile;
  for (std::size_t first = 0; first < rows; first += kTileRows) {
    const std::size_t n = std::min(rows - first, kTileRows);
    if (read.hashed) hasher.start(std::span(out.row_hashes).subspan(first, n));
    for (std::size_t k = 0; k < count; ++k) {
      const ColumnKind kind = read.kinds[k];
      const std::span<double> tiled = read.read_tile(k, first, n, tile);
      if (holds_bits(kind)) {
        // The column's bits, within the room reserved for them, are the ones the rows hash.
        pack_exact(kind, tiled, bits[k], first);
        if (read.hashed) hasher.add_bits(kind, bits[k].data(), first);
      } else {
        if (read.hashed) hasher.add(kind, tiled.data());
        values[k].insert(values[k].end(), tiled.begin(), tiled.end());
      }
    }
    if (read.hashed) hasher.finish();
  }
  out.columns.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (holds_bits(read.kinds[k])) {
      out.columns.push_back(from_bits(read.kinds[k], std::move(bits[k]), rows));
    } else {
      out.columns.emplace_back(read.kinds[k], std::move(values[k]));
    }
  }
  return out;
}

void Column::push_tolerant(double v, std::optional<double> tol) {
  append(tolerant_value(kind_, v, tol, {}, size()));
}

template <typename T>
std::vector<T> Column::values_as() const {
  std::vector<T> out;
  if (packed()) {
    const T one = saturate<T>(bit_value(true));
    const T zero = saturate<T>(bit_value(false));
    out.resize(size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = tessaro_util::word_bit(cells_->words(), i) ? one : zero;
    return out;
  }
  out.reserve(size());
  for (double v : values()) out.push_back(saturate<T>(v));
  return out;
}

template std::vector<std::uint8_t> Column::values_as<std::uint8_t>() const;
template std::vector<std::int8_t> Column::values_as<std::int8_t>() const;
template std::vector<std::int64_t> Column::values_as<std::int64_t>() const;

Assignment Column::as_assignment(std::size_t row) const noexcept {
  const double v = (*this)[row];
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
  const std::size_t n = size();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(as_assignment(i));
  return out;
}

Column Column::extract(std::size_t row) const {
  TESSARO_CHECK(row < size(), "extracting a row beyond the column");
  return Column(kind_, std::vector<double>{(*this)[row]});
}

Column Column::pick(std::span<const std::size_t> rows) const {
  if (packed()) return from_bits(kind_, gather_bits(cells_->words(), rows), rows.size());
  std::vector<double> out;
  out.reserve(rows.size());
  for (std::size_t row : rows) out.push_back(cells_->values[row]);
  return Column(kind_, std::move(out));
}

void Column::remove(std::size_t row) {
  TESSARO_CHECK(row < size(), "removing a row beyond the column");
  std::vector<double>& values = own_values();
  values.erase(values.begin() + static_cast<std::ptrdiff_t>(row));
}

void Column::keep_rows(const std::vector<bool>& keep) {
  if (!cells_) return;
  const std::size_t n = std::min(size(), keep.size());
  if (cells_->packed) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < n; ++i) {
      if (keep[i]) rows.push_back(i);
    }
    *this = pick(rows);
    return;
  }
  if (tessaro_util::holds_alone(cells_)) {
    std::vector<double>& values = own_values();
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (keep[i]) values[out++] = values[i];
    }
    values.resize(out);
    return;
  }
  // Shared: the kept values go to a buffer of their own.
  const std::vector<double>& in = cells_->values;
  std::vector<double> kept;
  kept.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (keep[i]) kept.push_back(in[i]);
  }
  *this = Column(kind_, std::move(kept));
}

void Column::append_values(const Column& other) {
  if (other.empty()) return;
  // Packed bits read as values of their own kind only.
  if (empty() && (other.kind_ == kind_ || !other.packed())) {
    cells_ = other.cells_;
    return;
  }
  // `other` may be this column: its values are read through a copy of their own, which also makes
  // the change copy them first.
  const Column from = other;
  if (!empty() && packed() && from.packed() && from.kind_ == kind_) {
    Cells& cells = own_packed();
    tessaro_util::append_bits(cells.bits, cells.rows, from.cells_->words(), from.size());
    cells.rows += from.size();
    return;
  }
  std::vector<double>& into = own_values();
  const std::vector<double>& more = from.values();
  into.insert(into.end(), more.begin(), more.end());
}

bool operator==(const Column& a, const Column& b) noexcept {
  if (a.kind_ != b.kind_) return false;
  if (a.cells_ == b.cells_) return true;
  const std::size_t n = a.size();
  if (b.size() != n) return false;
  if (n == 0) return true;
  if (a.packed() && b.packed()) return std::ranges::equal(a.bits(), b.bits());
  if (!a.packed() && !b.packed()) return a.cells_->values == b.cells_->values;
  for (std::size_t i = 0; i < n; ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

}  // namespace tessaro_core::solution
