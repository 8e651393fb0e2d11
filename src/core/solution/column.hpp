// Typed sample columns: one per variable of a solution, each value held as a double and read out
// in the column's kind.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaro_core::solution {

// How a kind's values are held: two values a bit stands for (a column of those two only holds
// one bit per value, packed), whole numbers (an Assignment's `integer`), or any double (its `real`).
enum class ColumnStorage : std::uint8_t { Bits, Whole, Double };

// The kinds of a solution's column, one row each, in their fixed order:
//   X(kind, code, storage, text)
// `code` is the kind's byte in a solution message's sample types (serializer/utils.hpp), `storage`
// how its values are held (ColumnStorage), `text` its name in error texts. Adding a kind is adding
// its row; the build then refuses every switch over the kinds that does not handle it yet
// (-Werror=switch), and the tables by kind are sized from the list.
#define TESSARO_COLUMN_KINDS(X)       \
  X(Binary, 0, Bits, "binary")        \
  X(Spin, 1, Bits, "spin")            \
  X(Integer, 2, Whole, "integer")     \
  X(Real, 3, Double, "real")

enum class ColumnKind : std::uint8_t {
#define TESSARO_COLUMN_KIND_ENUMERATOR(kind, ...) kind,
  TESSARO_COLUMN_KINDS(TESSARO_COLUMN_KIND_ENUMERATOR)
#undef TESSARO_COLUMN_KIND_ENUMERATOR
};

#define TESSARO_COLUMN_KIND_ONE(...) +1
inline constexpr std::size_t kNumColumnKinds = 0 TESSARO_COLUMN_KINDS(TESSARO_COLUMN_KIND_ONE);
#undef TESSARO_COLUMN_KIND_ONE

struct ColumnKindRow {
  std::uint8_t code;
  ColumnStorage storage;
  const char* text;
};

inline constexpr std::array<ColumnKindRow, kNumColumnKinds> kColumnKinds{{
#define TESSARO_COLUMN_KIND_ROW(kind, code, storage, text) {code, ColumnStorage::storage, text},
    TESSARO_COLUMN_KINDS(TESSARO_COLUMN_KIND_ROW)
#undef TESSARO_COLUMN_KIND_ROW
}};

// The kind's place in the list: the index of the tables by kind.
constexpr std::size_t kind_index(ColumnKind kind) noexcept { return static_cast<std::size_t>(kind); }
constexpr const ColumnKindRow& column_kind_row(ColumnKind kind) noexcept { return kColumnKinds[kind_index(kind)]; }
constexpr ColumnStorage kind_storage(ColumnKind kind) noexcept { return column_kind_row(kind).storage; }
// Whether a column of the kind may hold its values one bit each (binary, spin).
constexpr bool holds_bits(ColumnKind kind) noexcept { return kind_storage(kind) == ColumnStorage::Bits; }
// "binary", "spin", "integer", "real": the kind's name in error texts.
constexpr const char* kind_name(ColumnKind kind) noexcept { return column_kind_row(kind).text; }

// The value a bit stands for in a column of a kind held as bits: for a binary 1.0 (bit 1) or 0.0,
// for a spin -1.0 (bit 1) or 1.0.
constexpr double bit_value(ColumnKind kind, bool bit) noexcept {
  switch (kind) {
    case ColumnKind::Binary: return bit ? 1.0 : 0.0;
    case ColumnKind::Spin: return bit ? -1.0 : 1.0;
    case ColumnKind::Integer:
    case ColumnKind::Real: break;  // never held as bits
  }
  return bit ? 1.0 : 0.0;
}

// One typed value.
struct Assignment {
  ColumnKind kind = ColumnKind::Real;
  std::int64_t integer = 0;  // Binary, Spin and Integer
  double real = 0.0;         // Real

  static Assignment binary(std::uint8_t v) noexcept { return {ColumnKind::Binary, v, 0.0}; }
  static Assignment spin(std::int8_t v) noexcept { return {ColumnKind::Spin, v, 0.0}; }
  static Assignment integral(std::int64_t v) noexcept { return {ColumnKind::Integer, v, 0.0}; }
  static Assignment real_value(double v) noexcept { return {ColumnKind::Real, 0, v}; }

  // Whether the value is `real` (else `integer`).
  bool is_real() const noexcept { return kind_storage(kind) == ColumnStorage::Double; }
  // The value as the column stores it.
  double as_double() const noexcept { return is_real() ? real : static_cast<double>(integer); }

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

// The bits of a value as rows compare them when they fold: every NaN alike, 0.0 and -0.0 apart.
inline std::uint64_t row_bits(double v) noexcept {
  return std::isnan(v) ? 0x7ff8000000000000ULL : std::bit_cast<std::uint64_t>(v);
}

// A key that orders doubles by IEEE 754's total order: -NaN, -inf, ..., -0.0, 0.0, ..., inf, NaN.
inline std::int64_t total_order_key(double v) noexcept {
  const auto bits = std::bit_cast<std::int64_t>(v);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// A matrix of doubles read where it lies, in any layout: element (i, j) at
// data + i·row_stride + j·column_stride, strides in bytes (negative ones too), any alignment.
struct StridedMatrix {
  const char* data = nullptr;
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::ptrdiff_t row_stride = 0;
  std::ptrdiff_t column_stride = 0;
};

class Column;

// Where a column's values lie, taken once (Column::reader) and read many times without going
// through the column: its bits or its doubles. Valid while the column is unchanged.
class ColumnReader {
 public:
  ColumnReader() noexcept = default;
  // The values of rows [first, first + count), which the column has, as doubles into out: what
  // Column::operator[] reads, a packed column's a word of bits at a time.
  void read(std::size_t first, std::size_t count, double* out) const noexcept {
    if (count == 1) {
      // One row, as a single sample's evaluation reads each column: no word of bits set up.
      *out = packed_ ? bit_value(kind_, ((static_cast<const std::uint64_t*>(data_)[first / 64] >> (first % 64)) & 1u) != 0)
                     : static_cast<const double*>(data_)[first];
    } else if (count > 1) {
      read_rows(first, count, out);
    }
  }
  // Whether rows a and b, which the column has, hold the same value as rows compare when they fold
  // (row_bits): a packed column's bits compared as they lie.
  bool same_value(std::size_t a, std::size_t b) const noexcept {
    if (packed_) {
      const auto* words = static_cast<const std::uint64_t*>(data_);
      return (((words[a / 64] >> (a % 64)) ^ (words[b / 64] >> (b % 64))) & 1u) == 0;
    }
    const auto* values = static_cast<const double*>(data_);
    return row_bits(values[a]) == row_bits(values[b]);
  }

 private:
  friend class Column;
  void read_rows(std::size_t first, std::size_t count, double* out) const noexcept;

  const void* data_ = nullptr;  // a packed column's bits, else its doubles
  ColumnKind kind_ = ColumnKind::Real;
  bool packed_ = false;
};

// Where the columns made from a matrix hold their values: each in a buffer of its own (PerColumn),
// or, for a matrix of at most 64 rows, all in one allocation made for them (Shared; PerColumn
// beyond 64 rows), a binary or spin column's bits in a word of its buffer. Both read, compare and
// change alike: a column of a shared allocation copies its values before a change while any other
// column of it lives, and the allocation lives as long as one of its columns.
enum class MatrixCells : std::uint8_t { PerColumn, Shared };

// Typed columns made from a matrix, and the hash of every row over them (RowHasher, in column
// order, core/solution/row_hash.hpp); no hash for a single row, which has no other to fold with.
struct MatrixColumns {
  std::vector<Column> columns;
  std::vector<std::uint64_t> row_hashes;
  MatrixCells cells = MatrixCells::PerColumn;  // where the columns hold their values
};

// The values of a column are held by a buffer that copies share: storing a column into another
// solution (an evaluated copy, a backward step, a merge) costs a reference, not the values. A
// change copies the values first when another column still shares them, so a solution never sees
// another's changes. The reference count is atomic: copies may live on several threads.
//
// A binary column of 0.0 and 1.0 only, or a spin column of -1.0 and 1.0 only, holds one bit per
// value (packed): for a binary value 1 for 1.0, for a spin value 1 for -1.0, the bits of the byte
// form. Any other column, and one of another value (7.0, NaN, -0.0 in a binary column), holds its
// values as doubles. Every value reads the same in either layout; values() gives a packed column's
// doubles made once, when first asked for.
class Column {
 public:
  explicit Column(ColumnKind kind) noexcept : kind_(kind) {}
  // A column holding `values` as given: they must already be of the kind (0 or 1, -1 or 1, whole
  // numbers, any double), as the random samplers draw them.
  Column(ColumnKind kind, std::vector<double> values);
  // A binary or spin column of `size` values from their bits (the packed layout; the bits past
  // `size` 0).
  static Column from_bits(ColumnKind kind, std::vector<std::uint64_t> bits, std::size_t size);
  // A column of the assignment's kind holding its one value.
  static Column with(const Assignment& value);

  ColumnKind kind() const noexcept { return kind_; }
  std::size_t size() const noexcept { return cells_ ? cells_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  // Whether the values are held one bit each; bits() gives them then.
  bool packed() const noexcept { return cells_ && cells_->packed; }
  std::span<const std::uint64_t> bits() const noexcept {
    return packed() ? std::span<const std::uint64_t>(cells_->words(), cells_->num_words()) : std::span<const std::uint64_t>();
  }
  // The value of a bit of a packed column (of a binary or spin one).
  double bit_value(bool bit) const noexcept { return solution::bit_value(kind_, bit); }
  const std::vector<double>& values() const;
  double operator[](std::size_t row) const noexcept {
    if (!cells_->packed) return cells_->values[row];
    return bit_value(((cells_->words()[row / 64] >> (row % 64)) & 1u) != 0);
  }
  // The column's values to read (ColumnReader::read), while it is unchanged.
  ColumnReader reader() const noexcept {
    ColumnReader out;
    out.kind_ = kind_;
    if (cells_) {
      out.packed_ = cells_->packed;
      out.data_ = out.packed_ ? static_cast<const void*>(cells_->words()) : cells_->values.data();
    }
    return out;
  }
  // Adds weight times the values of rows [first, first + count) to out: out[k] += weight * value,
  // rounded as that sum, a packed column's bits read a word at a time with no doubles made of them.
  void add_scaled(std::size_t first, std::size_t count, double weight, double* out) const noexcept;
  // Faults unless the column's layout holds what it should: a packed column is binary or spin,
  // its words hold its values' bits and no bit past them, it has no doubles but those made once
  // from its bits; a column of doubles has no bits.
  void check_invariants() const;
  // Whether both hold one buffer (a copy that neither has changed since).
  bool shares_values_with(const Column& other) const noexcept {
    return cells_ != nullptr && cells_ == other.cells_;
  }

  // Appends the assignment's value; Dtype with the offered kind's name on a kind mismatch.
  void push(const Assignment& value);
  // The tolerant push of a solver's double: Real columns take any value; the others take a finite
  // value within tol + 2^-52·max(|v|, 1) of a whole number in the kind's range (tol in [0, 1),
  // default 1e-6). Internal "tol must be in [0.0, 1.0)." or SampleIncompatibleVtype; the column is
  // unchanged then.
  void push_tolerant(double value, std::optional<double> tol = std::nullopt);
  // The value that push_tolerant would append to a column of `kind`, or its error. A refusal's
  // note names the variable `name` (when given), the value, its row `row` and what the kind takes.
  static double tolerant_value(ColumnKind kind, double value, std::optional<double> tol, std::string_view name = {},
                               std::size_t row = 0);
  // A column of `kind` from `values`, each converted in place as push_tolerant would; the first
  // value refused ends it with that error, noted as tolerant_value notes it (the variable `name`).
  static Column tolerant(ColumnKind kind, std::vector<double>&& values, std::optional<double> tol,
                         std::string_view name = {});
  // Matrix columns 0 to kinds.size() - 1 (at most the matrix's columns) as columns of these kinds,
  // each value converted as push_tolerant would, with the rows' hashes: one pass over the matrix
  // in tiles of rows. The errors are those of `tolerant` on each column in turn, column k's
  // variable named `names[k]` (when given).
  static MatrixColumns tolerant(const StridedMatrix& matrix, std::span<const ColumnKind> kinds,
                                std::optional<double> tol, std::span<const std::string_view> names = {},
                                MatrixCells cells = MatrixCells::Shared);

  // The stored values read out as T (std::uint8_t, std::int8_t or std::int64_t), saturating.
  template <typename T>
  std::vector<T> values_as() const;

  Assignment as_assignment(std::size_t row) const noexcept;
  std::vector<Assignment> as_assignments() const;
  Column extract(std::size_t row) const;
  // The column of the values at `rows` (each below size()), in that order.
  Column pick(std::span<const std::size_t> rows) const;
  void remove(std::size_t row);
  // Keeps the values whose entry of `keep` is true (the positions beyond `keep` are dropped).
  void keep_rows(const std::vector<bool>& keep);
  // Appends the values of `other`, whatever its kind.
  void append_values(const Column& other);

  friend bool operator==(const Column& a, const Column& b) noexcept;

 private:
  // The values in one of the two layouts. A copy (made for a change) leaves the doubles of a
  // packed column behind.
  struct Cells {
    bool packed = false;
    std::size_t rows = 0;              // packed: the number of bits
    std::vector<double> values;        // not packed: the values
    std::vector<std::uint64_t> bits;   // packed: the bits, unless they are `word`
    std::uint64_t word = 0;            // packed with no `bits`: the bits of 1 to 64 values
    mutable std::once_flag unpack_once;
    mutable std::vector<double> unpacked;  // packed: the doubles, once asked for

    Cells() = default;
    Cells(const Cells& other)
        : packed(other.packed), rows(other.rows), values(other.values), bits(other.bits), word(other.word) {}
    Cells& operator=(const Cells&) = delete;
    std::size_t size() const noexcept { return packed ? rows : values.size(); }
    // A packed column's bits, words_for(rows) words.
    const std::uint64_t* words() const noexcept { return bits.empty() ? &word : bits.data(); }
    std::size_t num_words() const noexcept { return bits.empty() ? 1 : bits.size(); }
  };

  static const std::vector<double>& no_values() noexcept;
  // The values to change, in the double layout: unshared first (copied when another column holds
  // them too), unpacked when packed.
  std::vector<double>& own_values();
  // The cells of a packed column to change: unshared first, without the doubles made from them.
  Cells& own_packed();
  // Appends a value of the kind: as a bit when packed and the value packs.
  void append(double v);
  // The matrix read of `tolerant` by layout: a block of 1 to 64 rows whose columns all hold their
  // values in one allocation (MatrixCells::Shared), or the columns in buffers of their own, read in
  // tiles of rows.
  struct MatrixRead;
  static MatrixColumns block_of_columns(const MatrixRead& read);
  static MatrixColumns columns_one_by_one(const MatrixRead& read);

  ColumnKind kind_;
  std::shared_ptr<Cells> cells_;  // none while empty
};

}  // namespace tessaro_core::solution
