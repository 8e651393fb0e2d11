// Column storage shared between copies, columns converted in bulk (vectors and strided matrices)
// against the value-by-value push, the row hash against SipHash-1-3 of a row's words, and the
// folding of equal rows against a plain map of rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/solution/solution.hpp"
#include "error/fault.hpp"
#include "error_of.hpp"
#include "row_hash_reference.hpp"

namespace {

using namespace tessaro_core::solution;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<std::uint64_t> bits_of(const std::vector<double>& values) {
  std::vector<std::uint64_t> out;
  for (double v : values) out.push_back(std::bit_cast<std::uint64_t>(v));
  return out;
}

Solution two_columns() {
  Solution s;
  s.set_counts({1, 1, 1});
  s.add_binary("x", std::vector<double>{0, 1, 0});
  s.add_real("y", std::vector<double>{0.5, -1.0, 0.5});
  return s;
}

TEST(ColumnSharing, CopiesShareValuesUntilOneChanges) {
  const Solution original = two_columns();
  const auto x_of = [](const Solution& s) { return s.columns().find("x")->second; };
  // Each change made to a copy leaves the original as it was.
  const std::vector<std::pair<std::string, std::function<void(Solution&)>>> changes = {
      {"push", [](Solution& s) {
         Solution::Sample row;
         row.emplace("x", Assignment::binary(0));
         row.emplace("y", Assignment::real_value(2.0));
         s.set_counts({1, 1, 1});
         s.push(row, 1, std::nullopt);
       }},
      {"aggregate", [](Solution& s) { s.aggregate(); }},
      {"filter", [](Solution& s) { s = s.filter_by_mask({true, false, true}); }},
      {"replace", [](Solution& s) { s.add_binary("x", std::vector<double>{1, 1, 1}); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    Solution copy = original;
    EXPECT_TRUE(x_of(copy).shares_values_with(x_of(original)));
    change(copy);
    EXPECT_FALSE(copy == original);
    EXPECT_EQ(x_of(original).values(), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(original.columns().find("y")->second.values(), (std::vector<double>{0.5, -1.0, 0.5}));
    EXPECT_EQ(original.counts(), (std::vector<std::uint64_t>{1, 1, 1}));
  }
  // A column changed in place copies first; one appended to itself reads what it held.
  Column column(ColumnKind::Integer, {1, 2});
  Column copy = column;
  copy.remove(0);
  copy.push(Assignment::integral(5));
  EXPECT_EQ(column.values(), (std::vector<double>{1, 2}));
  EXPECT_EQ(copy.values(), (std::vector<double>{2, 5}));
  copy = column;
  copy.append_values(copy);
  EXPECT_EQ(copy.values(), (std::vector<double>{1, 2, 1, 2}));
  EXPECT_EQ(column.values(), (std::vector<double>{1, 2}));
}

TEST(ColumnSharing, MergingASolutionWithItselfLeavesItAlone) {
  Solution s = two_columns();
  const Solution before = s;
  const std::vector<const Solution*> twice = {&s, &s};
  const Solution merged = Solution::merge_many(twice);
  EXPECT_TRUE(s == before);
  EXPECT_EQ(merged.columns().find("x")->second.values(), (std::vector<double>{0, 1}));
  EXPECT_EQ(merged.counts(), (std::vector<std::uint64_t>{4, 2}));
}

// Values around every edge of the exact tests and of the tolerance rule.
const std::vector<double> kEdgeValues = {
    0.0, -0.0, 1.0, -1.0, 0.9999995, 1.0000001, -0.9999995, 0.5, 2.0, 3.0, -7.0, 1e-300, -1e-300, 5e-324,
    4503599627370495.5, 4503599627370496.0, 4503599627370497.0, 2251799813685247.5, -2251799813685248.5,
    2251799813685249.0, -4503599627370497.0, 9007199254740993.0, 9223372036854775808.0, -9223372036854775808.0,
    9223372036854774784.0, 1e300, kNan, -kNan, kInf, -kInf, 3.0000000000000004, 2.9999999999999996};

// The error's text and, after a line break, its note (which names the value refused and its row).
template <typename F>
std::string error_and_note_of(F&& action) {
  return read_error_of(action, [](const tessaro_error::TessaroError& error) {
    return error.plain_text() + "\n" + error.note();
  });
}

// The column that pushing each value one by one gives, or its error and note.
std::pair<std::vector<double>, std::string> pushed_each(ColumnKind kind, const std::vector<double>& values,
                                                        std::optional<double> tol) {
  Column column(kind);
  const std::string error = error_and_note_of([&] {
    for (double v : values) column.push_tolerant(v, tol);
  });
  return {column.values(), error};
}

TEST(ColumnConversion, BulkConversionAgreesWithPushingEachValue) {
  for (ColumnKind kind : {ColumnKind::Binary, ColumnKind::Spin, ColumnKind::Integer, ColumnKind::Real}) {
    const double filler = kind == ColumnKind::Spin ? -1.0 : 1.0;
    for (double v : kEdgeValues) {
      for (std::optional<double> tol : {std::optional<double>(), std::optional<double>(0.0)}) {
        // The value alone, in a pair, and at both ends of a run that is converted in pairs.
        for (std::size_t length : {1u, 2u, 5u, 130u}) {
          for (std::size_t at : {std::size_t{0}, length - 1}) {
            SCOPED_TRACE(std::string(kind_name(kind)) + " " + std::to_string(v) + " length " + std::to_string(length) +
                         " at " + std::to_string(at));
            std::vector<double> values(length, filler);
            values[at] = v;
            const auto [expected, expected_error] = pushed_each(kind, values, tol);
            std::vector<double> converted;
            const std::string error = error_and_note_of(
                [&] { converted = Column::tolerant(kind, std::vector<double>(values), tol).values(); });
            EXPECT_EQ(error, expected_error);
            if (expected_error.empty()) {
              EXPECT_EQ(bits_of(converted), bits_of(expected));
            }
            // The same values as one column of a matrix, its rows far apart (130 rows: a value in
            // the second tile of rows is noted with its row in the matrix).
            std::vector<double> matrix(length * 3, kNan);
            for (std::size_t i = 0; i < length; ++i) matrix[i * 3 + 1] = values[i];
            const StridedMatrix strided{reinterpret_cast<const char*>(matrix.data() + 1), length, 1,
                                        3 * sizeof(double), sizeof(double)};
            const std::vector<ColumnKind> kinds = {kind};
            const std::string matrix_error =
                error_and_note_of([&] { converted = Column::tolerant(strided, kinds, tol).columns[0].values(); });
            EXPECT_EQ(matrix_error, expected_error);
            if (expected_error.empty()) {
              EXPECT_EQ(bits_of(converted), bits_of(expected));
            }
          }
        }
      }
    }
  }
}

TEST(ColumnConversion, MatrixErrorsComeInColumnOrder) {
  const std::string incompatible = "sample contains incompatible variable assignments";
  const std::string bad_tol = "internal Tessaro error: 'tol must be in [0.0, 1.0).'";
  // Two rows (row-major): a real column first, then a binary one holding 0.5 in the second row.
  const std::vector<double> data = {kNan, 1.0, 2.5, 0.5};
  const StridedMatrix matrix{reinterpret_cast<const char*>(data.data()), 2, 2, 2 * sizeof(double), sizeof(double)};
  const std::vector<ColumnKind> real_binary = {ColumnKind::Real, ColumnKind::Binary};
  const std::vector<ColumnKind> real_only = {ColumnKind::Real};
  EXPECT_EQ(error_of([&] { Column::tolerant(matrix, real_binary, std::nullopt); }), incompatible);
  const std::vector<std::string_view> names = {"r", "b"};
  EXPECT_EQ(read_error_of([&] { Column::tolerant(matrix, real_binary, std::nullopt, names); },
                          [](const tessaro_error::TessaroError& error) { return error.note(); }),
            "row 1 gives the binary variable 'b' the value 0.5, which it does not take: 0 or 1, within the "
            "tolerance 0.000001");
  EXPECT_EQ(error_of([&] { Column::tolerant(matrix, real_binary, 1.0); }), bad_tol);
  EXPECT_EQ(Column::tolerant(matrix, real_binary, 0.6).columns[1].values(), (std::vector<double>{1.0, 1.0}));
  // Real columns take any tolerance; no rows, no check.
  EXPECT_EQ(Column::tolerant(matrix, real_only, 5.0).columns.size(), 1u);
  const StridedMatrix empty{reinterpret_cast<const char*>(data.data()), 0, 2, 2 * sizeof(double), sizeof(double)};
  EXPECT_EQ(Column::tolerant(empty, real_binary, 5.0).columns[1].size(), 0u);
}

// The columns of a matrix of few rows, made in one block, against the same columns made each in
// a buffer of its own and against the matrix itself: the same values, bits and row hashes; and a
// change to one column, made while the others live and again when it is the last one, shows
// nowhere else.
// A few rows in one block convert as columns of their own: the same values, bits, row hashes and
// first error, whether the values are exact, within the tolerance, -0.0 or refused, and whatever
// the layout of the matrix.
TEST(ColumnSharing, FewRowsConvertAsColumnsOfTheirOwn) {
  const std::vector<ColumnKind> kinds = {ColumnKind::Binary, ColumnKind::Spin, ColumnKind::Integer, ColumnKind::Real,
                                         ColumnKind::Binary, ColumnKind::Spin};
  const std::vector<std::string_view> names = {"a", "b", "c", "d", "e", "f"};
  std::mt19937_64 rng(11);
  const auto draw = [&](ColumnKind kind) {
    const double bit = static_cast<double>(rng() % 2);
    const double exact = kind == ColumnKind::Spin ? 1.0 - 2.0 * bit : kind == ColumnKind::Integer ? bit * 3.0 : bit;
    switch (rng() % 64) {
      case 0: return exact + 1e-8;  // within the tolerance
      case 1: return exact - 1e-8;
      case 2: return -0.0;          // a binary's zero, refused by a spin
      case 3: return 0.5;           // refused by all but a real
      default: return exact;
    }
  };
  for (const std::size_t rows : {1u, 3u, 64u}) {
    for (int trial = 0; trial < 60; ++trial) {
      SCOPED_TRACE("rows " + std::to_string(rows) + ", trial " + std::to_string(trial));
      const std::size_t width = kinds.size();
      std::vector<double> by_row(rows * width);
      for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t k = 0; k < width; ++k) by_row[i * width + k] = draw(kinds[k]);
      }
      std::vector<double> by_column(rows * width);
      for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t k = 0; k < width; ++k) by_column[k * rows + i] = by_row[i * width + k];
      }
      const auto d = static_cast<std::ptrdiff_t>(sizeof(double));
      const auto w = static_cast<std::ptrdiff_t>(width);
      const auto r = static_cast<std::ptrdiff_t>(rows);
      const std::vector<std::pair<std::string, StridedMatrix>> layouts = {
          {"row-major", {reinterpret_cast<const char*>(by_row.data()), rows, width, w * d, d}},
          {"column-major", {reinterpret_cast<const char*>(by_column.data()), rows, width, d, r * d}},
          {"rows reversed",
           {reinterpret_cast<const char*>(by_row.data() + (rows - 1) * width), rows, width, -w * d, d}},
      };
      for (const auto& [layout, matrix] : layouts) {
        SCOPED_TRACE(layout);
        std::optional<MatrixColumns> each;
        std::optional<MatrixColumns> shared;
        const std::string each_error =
            error_of([&] { each = Column::tolerant(matrix, kinds, std::nullopt, names, MatrixCells::PerColumn); });
        const std::string shared_error =
            error_of([&] { shared = Column::tolerant(matrix, kinds, std::nullopt, names, MatrixCells::Shared); });
        EXPECT_EQ(shared_error, each_error);
        ASSERT_EQ(shared.has_value(), each.has_value());
        if (!shared) continue;
        EXPECT_EQ(shared->cells, MatrixCells::Shared);
        EXPECT_EQ(shared->row_hashes, each->row_hashes);
        for (std::size_t k = 0; k < width; ++k) {
          SCOPED_TRACE(names[k]);
          shared->columns[k].check_invariants();
          EXPECT_EQ(bits_of(shared->columns[k].values()), bits_of(each->columns[k].values()));
          EXPECT_TRUE(std::ranges::equal(shared->columns[k].bits(), each->columns[k].bits()));
        }
      }
    }
  }
}

TEST(ColumnSharing, MatrixColumnsInOneBlockActAsColumnsOfTheirOwn) {
  const std::vector<ColumnKind> kinds = {ColumnKind::Binary, ColumnKind::Real, ColumnKind::Spin,
                                         ColumnKind::Integer, ColumnKind::Binary, ColumnKind::Spin};
  std::mt19937_64 rng(64);
  const auto draw = [&](ColumnKind kind) {
    switch (kind) {
      case ColumnKind::Binary: return static_cast<double>(rng() % 2);
      case ColumnKind::Spin: return rng() % 2 == 0 ? 1.0 : -1.0;
      case ColumnKind::Integer: return static_cast<double>(static_cast<int>(rng() % 9) - 4);
      case ColumnKind::Real: break;
    }
    return rng() % 5 == 0 ? -0.0 : static_cast<double>(rng() % 1000) / 7.0;
  };
  const std::vector<std::pair<std::string, std::function<void(Column&)>>> changes = {
      {"push", [](Column& c) { c.push_tolerant(c.kind() == ColumnKind::Spin ? -1.0 : 1.0); }},
      {"remove", [](Column& c) { c.remove(0); }},
      {"keep rows", [](Column& c) { c.keep_rows(std::vector<bool>(c.size(), false)); }},
      {"append itself", [](Column& c) { c.append_values(c); }},
      {"append another kind", [](Column& c) { c.append_values(Column(ColumnKind::Real, {0.5})); }},
  };
  for (const std::size_t rows : {1u, 2u, 63u, 64u, 65u}) {
    SCOPED_TRACE("rows " + std::to_string(rows));
    // Row-major, each row followed by one element that no column reads.
    const std::size_t width = kinds.size() + 1;
    std::vector<double> data(rows * width, kNan);
    for (std::size_t i = 0; i < rows; ++i) {
      for (std::size_t k = 0; k < kinds.size(); ++k) data[i * width + k] = draw(kinds[k]);
    }
    const StridedMatrix matrix{reinterpret_cast<const char*>(data.data()), rows, kinds.size(),
                              static_cast<std::ptrdiff_t>(width * sizeof(double)), sizeof(double)};
    const MatrixColumns each = Column::tolerant(matrix, kinds, std::nullopt, {}, MatrixCells::PerColumn);
    const MatrixColumns shared = Column::tolerant(matrix, kinds, std::nullopt, {}, MatrixCells::Shared);
    EXPECT_EQ(each.cells, MatrixCells::PerColumn);
    EXPECT_EQ(shared.cells, rows <= 64 ? MatrixCells::Shared : MatrixCells::PerColumn);
    EXPECT_EQ(shared.row_hashes, each.row_hashes);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      SCOPED_TRACE("column " + std::to_string(k));
      const Column& column = shared.columns[k];
      column.check_invariants();
      std::vector<double> expected(rows);
      for (std::size_t i = 0; i < rows; ++i) expected[i] = data[i * width + k];
      EXPECT_EQ(bits_of(column.values()), bits_of(expected));
      EXPECT_TRUE(column == each.columns[k]);
      EXPECT_EQ(column.packed(), holds_bits(kinds[k]));
      EXPECT_TRUE(std::ranges::equal(column.bits(), each.columns[k].bits()));
      std::vector<double> read(rows);
      column.reader().read(0, rows, read.data());
      EXPECT_EQ(bits_of(read), bits_of(expected));
      column.check_invariants();  // with the doubles made once
    }
    for (const auto& [name, change] : changes) {
      for (const bool last : {false, true}) {
        SCOPED_TRACE(name + (last ? ", the last column" : ""));
        for (std::size_t k = 0; k < kinds.size(); ++k) {
          MatrixColumns made = Column::tolerant(matrix, kinds, std::nullopt);
          Column changed = made.columns[k];
          if (last) made.columns.clear();
          change(changed);
          changed.check_invariants();
          Column reference = each.columns[k];
          change(reference);
          EXPECT_TRUE(changed == reference) << "column " << k;
          EXPECT_EQ(bits_of(changed.values()), bits_of(reference.values())) << "column " << k;
          for (std::size_t j = 0; j < made.columns.size(); ++j) {
            EXPECT_TRUE(made.columns[j] == each.columns[j]) << "column " << j << " after a change to " << k;
            made.columns[j].check_invariants();
          }
        }
      }
    }
  }
}

// The rows as a plain map would fold them: the first occurrence of each row (every NaN alike, 0.0
// and -0.0 apart), in order, with the sum of the counts.
struct Folded {
  std::vector<std::size_t> first_rows;
  std::vector<std::uint64_t> counts;
};

Folded folded_by_map(const std::vector<std::vector<double>>& columns, const std::vector<std::uint64_t>& counts) {
  std::map<std::vector<std::uint64_t>, std::size_t> seen;
  Folded out;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    std::vector<std::uint64_t> key;
    for (const auto& column : columns) key.push_back(std::isnan(column[i]) ? 1 : std::bit_cast<std::uint64_t>(column[i]));
    const auto [it, fresh] = seen.emplace(key, out.first_rows.size());
    if (fresh) {
      out.first_rows.push_back(i);
      out.counts.push_back(counts[i]);
    } else {
      out.counts[it->second] += counts[i];
    }
  }
  return out;
}

TEST(Aggregate, FoldsLikeAMapOfRows) {
  std::mt19937_64 random(7);
  const auto draw = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const double nan_payload = std::bit_cast<double>(std::uint64_t{0x7ff8000000000123});
  // Binary columns beyond 64 (their bits fill more than one word), a binary column holding 7 (its
  // bit equals that of 1) and real values that differ only in the sign of zero or a NaN's payload.
  const std::vector<std::pair<ColumnKind, std::vector<double>>> choices = {
      {ColumnKind::Binary, {0, 1}}, {ColumnKind::Binary, {0, 1, 7}}, {ColumnKind::Spin, {-1, 1}},
      {ColumnKind::Integer, {-3, 0, 4}}, {ColumnKind::Real, {0.0, -0.0, kNan, nan_payload, -kNan, 2.5}}};
  for (std::size_t columns_count : {1u, 3u, 70u, 130u}) {
    for (std::size_t rows : {0u, 1u, 40u, 1500u}) {
      SCOPED_TRACE(std::to_string(columns_count) + " columns, " + std::to_string(rows) + " rows");
      Solution s;
      std::vector<std::uint64_t> counts(rows);
      for (auto& c : counts) c = 1 + draw(3);
      s.set_counts(counts);
      std::vector<std::vector<double>> values;
      std::vector<double> energies(rows);
      for (std::size_t i = 0; i < rows; ++i) energies[i] = static_cast<double>(i);
      s.set_raw_energies(energies);
      // Few distinct rows: each row copies one of a handful of patterns, then a few values change.
      const std::size_t patterns = 1 + draw(6);
      std::vector<std::size_t> pattern_of(rows);
      for (auto& p : pattern_of) p = draw(patterns);
      for (std::size_t k = 0; k < columns_count; ++k) {
        const auto& [kind, options] = k % 5 == 0 ? choices[draw(choices.size())] : choices[0];
        std::vector<double> by_pattern(patterns);
        for (double& v : by_pattern) v = options[draw(options.size())];
        std::vector<double> column(rows);
        for (std::size_t i = 0; i < rows; ++i) {
          column[i] = draw(50) == 0 ? options[draw(options.size())] : by_pattern[pattern_of[i]];
        }
        values.push_back(column);
        s.store("c" + std::to_string(k), Column(kind, column));
      }
      const Folded expected = folded_by_map(values, counts);
      Solution folded = s;
      folded.aggregate();
      ASSERT_EQ(folded.counts(), expected.counts);
      // Each kept row is the first occurrence, which keeps its energy (its row number).
      std::vector<double> firsts(expected.first_rows.begin(), expected.first_rows.end());
      EXPECT_EQ(*folded.raw_energies(), firsts);
      std::size_t k = 0;
      for (const auto& entry : folded.columns()) {
        std::vector<double> kept;
        for (std::size_t row : expected.first_rows) kept.push_back(values[k][row]);
        EXPECT_EQ(bits_of(entry.second.values()), bits_of(kept));
        ++k;
      }
      // Hashes made over the columns in another order fold alike.
      if (rows > 0) {
        std::vector<std::uint64_t> hashes(rows);
        RowHasher hasher(rows);
        hasher.start(hashes);
        for (std::size_t j = s.num_columns(); j-- > 0;) {
          const Column& column = s.columns().at_position(j).second;
          hasher.add(column.kind(), column.values().data());
        }
        hasher.finish();
        Solution by_hashes = s;
        by_hashes.aggregate(hashes);
        EXPECT_EQ(by_hashes.counts(), folded.counts());
        EXPECT_EQ(by_hashes.raw_energies(), folded.raw_energies());
      }
    }
  }
}

// How the hasher is given the binary and spin columns: their doubles, their packed bits, or every
// other one of each way (so that a word of bits gathers from both).
enum class BitLayout { Values, Bits, Mixed };

struct RowHashCase {
  std::size_t tile;  // 100: tiles that start inside a word of bits
  BitLayout layout;
};

class RowHash : public testing::TestWithParam<RowHashCase> {};

TEST_P(RowHash, IsSipHashOfTheRowsWordsUnderTheProcessKey) {
  const RowHashCase c = GetParam();
  // Column order: 70 binary (a word of 64 bits, then one of 6), a real, 3 spin, an integer, 60
  // binary and spin (a word that spans the integer and the real after it), a real. The words in
  // the order they are taken in: each value's word when its column comes, a word of bits after
  // 64 bits and at the end. A bit word holds its first column in its highest gathered bit.
  std::mt19937_64 random(7);
  // More than one tile, a partial last one, and rows past the last four of it (which the hasher
  // may take four at a time).
  const std::size_t rows = 303;
  std::vector<std::pair<ColumnKind, std::vector<double>>> columns;
  for (int k = 0; k < 70; ++k) columns.emplace_back(ColumnKind::Binary, std::vector<double>(rows));
  columns.emplace_back(ColumnKind::Real, std::vector<double>(rows));
  for (int k = 0; k < 3; ++k) columns.emplace_back(ColumnKind::Spin, std::vector<double>(rows));
  columns.emplace_back(ColumnKind::Integer, std::vector<double>(rows));
  for (int k = 0; k < 60; ++k) columns.emplace_back(k % 3 == 0 ? ColumnKind::Spin : ColumnKind::Binary, std::vector<double>(rows));
  columns.emplace_back(ColumnKind::Real, std::vector<double>(rows));
  const double reals[] = {0.0, -0.0, 1.5, kNan, -kNan, kInf, -kInf, 1e300};
  for (auto& [kind, values] : columns) {
    for (double& v : values) {
      const std::uint64_t draw = random();
      switch (kind) {
        case ColumnKind::Binary: v = static_cast<double>(draw & 1); break;
        case ColumnKind::Spin: v = (draw & 1) != 0 ? 1.0 : -1.0; break;
        case ColumnKind::Integer: v = static_cast<double>(static_cast<std::int64_t>(draw >> 40) - 1000); break;
        case ColumnKind::Real: v = reals[draw % std::size(reals)]; break;
      }
    }
  }
  std::vector<Column> packed;
  for (const auto& [kind, values] : columns) packed.emplace_back(kind, values);
  std::vector<std::uint64_t> hashes(rows);
  RowHasher hasher(c.tile);
  for (std::size_t first = 0; first < rows; first += c.tile) {
    const std::size_t n = std::min(c.tile, rows - first);
    hasher.start(std::span(hashes).subspan(first, n));
    std::size_t bit_columns = 0;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const auto& [kind, values] = columns[k];
      const bool is_bit = kind == ColumnKind::Binary || kind == ColumnKind::Spin;
      const bool as_bits =
          is_bit && (c.layout == BitLayout::Bits || (c.layout == BitLayout::Mixed && bit_columns++ % 2 == 0));
      if (as_bits) {
        ASSERT_TRUE(packed[k].packed());
        hasher.add_bits(kind, packed[k].bits().data(), first);
      } else {
        hasher.add(kind, values.data() + first);
      }
    }
    hasher.finish();
  }
  for (std::size_t i = 0; i < rows; ++i) ASSERT_EQ(hashes[i], tessaro_test::reference_row_hash(columns, i)) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(Layouts, RowHash,
                         testing::Values(RowHashCase{128, BitLayout::Values}, RowHashCase{128, BitLayout::Bits},
                                         RowHashCase{128, BitLayout::Mixed}, RowHashCase{100, BitLayout::Values},
                                         RowHashCase{100, BitLayout::Bits}, RowHashCase{100, BitLayout::Mixed}));

TEST(Aggregate, CountsThatWouldPassTwoTo64LeaveTheSolutionAsItWas) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  Solution s;
  s.set_counts({1, 5, kMax - 1, 2});
  s.add_binary("x", std::vector<double>{0, 1, 0, 0});
  const Solution before = s;
  // No count holds the sum: an input error naming the counts, not a fault.
  EXPECT_EQ(outcome_of([&] { s.aggregate(); }),
            "error during computation: the counts of the sample at row 0 add past 18446744073709551615: "
            "18446744073709551615 + 2");
  EXPECT_TRUE(s == before);
  EXPECT_EQ(s.num_rows(), 4u);
  // The total of counts that stay apart is exact.
  EXPECT_TRUE(s.num_samples() == (static_cast<unsigned __int128>(kMax) + 7));
  // Up to 2^64 - 1 exactly, the counts add up.
  s.set_counts({1, 5, kMax - 2, 1});
  s.aggregate();
  EXPECT_EQ(s.counts(), (std::vector<std::uint64_t>{kMax, 5}));
}

}  // namespace
