// Bit lists moved a word at a time against a bit-by-bit oracle, and binary and spin columns held
// one bit per value reading exactly as the same values held as doubles.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/solution/column.hpp"
#include "core/solution/row_hash.hpp"
#include "core/solution/solution.hpp"
#include "serializer/utils.hpp"
#include "serializer/versions/v1/solution.hpp"
#include "util/bits.hpp"

namespace {

using namespace tessaro_core::solution;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Bit k of a little-endian byte field, one bit at a time.
bool oracle_bit(const std::vector<std::uint8_t>& field, std::size_t k) { return ((field[k / 8] >> (k % 8)) & 1u) != 0; }

std::vector<std::uint8_t> random_bytes(std::mt19937_64& rng, std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Every bit of a word list, and the bits past `size` 0.
void expect_bits(const std::vector<std::uint64_t>& words, const std::vector<bool>& want) {
  ASSERT_EQ(words.size(), tessaro_util::words_for(want.size()));
  for (std::size_t k = 0; k < want.size(); ++k) ASSERT_EQ(tessaro_util::word_bit(words.data(), k), want[k]) << k;
  for (std::size_t k = want.size(); k < 64 * words.size(); ++k) {
    ASSERT_FALSE(tessaro_util::word_bit(words.data(), k)) << k;
  }
}

TEST(Bits, ReadingAFieldAgreesWithBitByBit) {
  std::mt19937_64 rng(7);
  for (std::size_t size : {1u, 7u, 8u, 9u, 16u, 17u, 40u, 129u}) {
    const std::vector<std::uint8_t> field = random_bytes(rng, size);
    for (std::size_t first = 0; first <= 8 * size; first += 1 + first / 5) {
      for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                std::size_t{200}, 8 * size - first}) {
        if (count > 8 * size - first) continue;
        std::vector<bool> want;
        for (std::size_t k = 0; k < count; ++k) want.push_back(oracle_bit(field, first + k));
        expect_bits(tessaro_util::read_bits(field, first, count), want);
      }
    }
  }
}

TEST(Bits, AppendingAgreesWithBitByBit) {
  std::mt19937_64 rng(8);
  for (std::size_t size : {0u, 1u, 63u, 64u, 65u, 130u}) {
    for (std::size_t count : {0u, 1u, 5u, 63u, 64u, 65u, 191u}) {
      std::vector<bool> want;
      std::vector<std::uint64_t> words(tessaro_util::words_for(size), 0);
      for (std::size_t k = 0; k < size; ++k) {
        const bool bit = (rng() & 1u) != 0;
        want.push_back(bit);
        words[k / 64] |= std::uint64_t{bit} << (k % 64);
      }
      // The words appended carry junk past `count`, which must not show.
      std::vector<std::uint64_t> more(tessaro_util::words_for(count) + 1);
      for (auto& w : more) w = rng();
      for (std::size_t k = 0; k < count; ++k) want.push_back(tessaro_util::word_bit(more.data(), k));
      tessaro_util::append_bits(words, size, more.data(), count);
      expect_bits(words, want);
    }
  }
}

TEST(Bits, WriterTakesWordsAsItTakesBits) {
  std::mt19937_64 rng(9);
  for (std::size_t lead : {0u, 1u, 13u, 63u, 64u, 100u}) {
    for (std::size_t count : {0u, 1u, 50u, 63u, 64u, 65u, 200u}) {
      std::vector<std::uint64_t> words(tessaro_util::words_for(count) + 1);
      for (auto& w : words) w = rng();
      std::vector<bool> bits;
      for (std::size_t k = 0; k < lead; ++k) bits.push_back((rng() & 1u) != 0);
      tessaro_serializer::BitWriter by_words(lead + count + 3);
      tessaro_serializer::BitWriter by_bits(lead + count + 3);
      for (bool b : bits) {
        by_words.push(b);
        by_bits.push(b);
      }
      by_words.push_words(words.data(), count);
      for (std::size_t k = 0; k < count; ++k) by_bits.push(tessaro_util::word_bit(words.data(), k));
      for (bool b : {true, false, true}) {
        by_words.push(b);
        by_bits.push(b);
      }
      EXPECT_EQ(std::move(by_words).finish(), std::move(by_bits).finish()) << lead << " " << count;
    }
  }
}

std::vector<std::uint64_t> bit_patterns(const std::vector<double>& values) {
  std::vector<std::uint64_t> out;
  for (double v : values) out.push_back(std::bit_cast<std::uint64_t>(v));
  return out;
}

// Whether a column reads `values` (bit for bit) every way it is read.
void expect_reads(const Column& column, const std::vector<double>& values) {
  ASSERT_EQ(column.size(), values.size());
  EXPECT_EQ(bit_patterns(column.values()), bit_patterns(values));
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(column[i]), std::bit_cast<std::uint64_t>(values[i])) << i;
  }
}

TEST(PackedColumn, PacksExactlyTheValuesABitHolds) {
  struct Case {
    ColumnKind kind;
    std::vector<double> values;
    bool packed;
  };
  std::vector<Case> cases = {
      {ColumnKind::Binary, {0, 1, 1, 0}, true},
      {ColumnKind::Spin, {-1, 1, 1, -1, -1}, true},
      {ColumnKind::Binary, {0, 1, 7.0}, false},
      {ColumnKind::Binary, {0, kNan, 1}, false},
      {ColumnKind::Binary, {1, -0.0}, false},
      {ColumnKind::Spin, {-1, 0}, false},
      {ColumnKind::Integer, {0, 1}, false},
      {ColumnKind::Real, {0, 1}, false},
  };
  // Whole words read in pairs, and the odd value anywhere in them or in the last part word.
  for (std::size_t at : {0u, 1u, 62u, 63u, 64u, 100u, 129u}) {
    for (double odd : {7.0, kNan, -0.0, 0.5, -1.0}) {
      std::vector<double> binary(130, 1.0);
      std::vector<double> spin(130, -1.0);
      for (std::size_t i = 0; i < binary.size(); i += 3) binary[i] = 0.0;
      for (std::size_t i = 0; i < spin.size(); i += 3) spin[i] = 1.0;
      binary[at] = odd;
      spin[at] = odd;
      cases.push_back({ColumnKind::Binary, binary, false});
      cases.push_back({ColumnKind::Spin, spin, odd == -1.0});
    }
  }
  for (const Case& c : cases) {
    const Column column(c.kind, c.values);
    EXPECT_EQ(column.packed(), c.packed) << kind_name(c.kind) << " " << c.values.size();
    expect_reads(column, c.values);
  }
}

// Random binary and spin columns of lengths around words, and changes on them, read as the same
// changes on the values do.
TEST(PackedColumn, ChangesReadAsOnTheValues) {
  std::mt19937_64 rng(10);
  for (ColumnKind kind : {ColumnKind::Binary, ColumnKind::Spin}) {
    const double one = kind == ColumnKind::Binary ? 1.0 : -1.0;
    const double zero = kind == ColumnKind::Binary ? 0.0 : 1.0;
    for (std::size_t n : {1u, 63u, 64u, 65u, 200u}) {
      std::vector<double> values(n);
      for (double& v : values) v = (rng() & 1u) != 0 ? one : zero;
      Column column(kind, values);
      ASSERT_TRUE(column.packed());
      expect_reads(column, values);

      // Pushes of packable values stay packed; a copy keeps its values.
      const Column copy = column;
      column.push(kind == ColumnKind::Binary ? Assignment::binary(1) : Assignment::spin(-1));
      values.push_back(one);
      EXPECT_TRUE(column.packed());
      expect_reads(column, values);
      expect_reads(copy, std::vector<double>(values.begin(), values.end() - 1));

      // Appending itself, then a copy of another kind's layout.
      column.append_values(column);
      std::vector<double> twice = values;
      twice.insert(twice.end(), values.begin(), values.end());
      EXPECT_TRUE(column.packed());
      expect_reads(column, twice);

      // Keeping every third row, and picking rows.
      std::vector<bool> keep(twice.size());
      std::vector<double> kept;
      std::vector<std::size_t> rows;
      for (std::size_t i = 0; i < twice.size(); ++i) {
        keep[i] = i % 3 == 0;
        if (keep[i]) {
          kept.push_back(twice[i]);
          rows.push_back(i);
        }
      }
      expect_reads(column.pick(rows), kept);
      Column filtered = column;
      filtered.keep_rows(keep);
      expect_reads(filtered, kept);
      expect_reads(column, twice);

      // A value that does not pack turns the column to doubles; reads stay the same.
      if (kind == ColumnKind::Binary) {
        Column odd = column;
        odd.push(Assignment::binary(7));
        std::vector<double> with_odd = twice;
        with_odd.push_back(7.0);
        EXPECT_FALSE(odd.packed());
        expect_reads(odd, with_odd);
        EXPECT_EQ(odd.values_as<std::uint8_t>().back(), 7);
        EXPECT_FALSE(odd == column);
      }
      // Equal values are equal columns whatever their layouts.
      Column doubles(kind, std::vector<double>{});
      for (double v : twice) doubles.append_values(Column(ColumnKind::Real, {v}));
      EXPECT_FALSE(doubles.packed());
      EXPECT_TRUE(doubles == column);
      EXPECT_TRUE(column == Column(kind, twice));
      EXPECT_EQ(doubles.values_as<std::int8_t>(), column.values_as<std::int8_t>());
      EXPECT_EQ(doubles.values_as<std::int64_t>(), column.values_as<std::int64_t>());
      for (std::size_t i = 0; i < twice.size(); ++i) EXPECT_EQ(doubles.as_assignment(i), column.as_assignment(i));
    }
  }
}

// Random sequences of changes on binary and spin columns, packed or not, against a plain list of
// the values: after every step the layout's invariants hold and every read agrees; reading a piece
// of rows from anywhere reads what operator[] does.
TEST(PackedColumn, RandomChangesKeepTheLayoutAndReadAsAList) {
  std::mt19937_64 rng(14);
  for (ColumnKind kind : {ColumnKind::Binary, ColumnKind::Spin}) {
    const double one = kind == ColumnKind::Binary ? 1.0 : -1.0;
    const double zero = kind == ColumnKind::Binary ? 0.0 : 1.0;
    const double odd = kind == ColumnKind::Binary ? 7.0 : 0.0;  // holds the column as doubles
    for (int run = 0; run < 40; ++run) {
      std::vector<double> want;
      Column column(kind);
      std::vector<Column> copies;  // earlier states, which must not change
      std::vector<std::vector<double>> copied;
      const auto random_values = [&](std::size_t n) {
        std::vector<double> values(n);
        for (double& v : values) v = (rng() & 1u) != 0 ? one : zero;
        return values;
      };
      for (int step = 0; step < 30; ++step) {
        switch (rng() % 8) {
          case 0: {  // a column of its own, appended
            const std::vector<double> more = random_values(rng() % 150);
            column.append_values(Column(kind, more));
            want.insert(want.end(), more.begin(), more.end());
            break;
          }
          case 1: {  // a value pushed, now and then one that does not pack
            const double v = rng() % 10 == 0 ? odd : ((rng() & 1u) != 0 ? one : zero);
            column.push(Assignment{kind, static_cast<std::int64_t>(v), 0.0});
            want.push_back(static_cast<double>(static_cast<std::int64_t>(v)));
            break;
          }
          case 2:  // itself appended, while short
            if (want.size() < 1000) {
              column.append_values(column);
              const std::vector<double> again = want;
              want.insert(want.end(), again.begin(), again.end());
            }
            break;
          case 3: {  // rows kept
            std::vector<bool> keep(want.size());
            std::vector<double> kept;
            for (std::size_t i = 0; i < want.size(); ++i) {
              keep[i] = rng() % 3 != 0;
              if (keep[i]) kept.push_back(want[i]);
            }
            column.keep_rows(keep);
            want = kept;
            break;
          }
          case 4:  // a row removed
            if (!want.empty()) {
              const std::size_t row = rng() % want.size();
              column.remove(row);
              want.erase(want.begin() + static_cast<std::ptrdiff_t>(row));
            }
            break;
          case 5:  // the doubles asked for (made once, kept beside the bits)
            EXPECT_EQ(bit_patterns(column.values()), bit_patterns(want));
            break;
          case 6:  // a copy kept, to be changed by the column's later steps no more
            copies.push_back(column);
            copied.push_back(want);
            break;
          default: {  // rows picked
            std::vector<std::size_t> rows;
            std::vector<double> picked;
            for (std::size_t k = 0; !want.empty() && k < 100; ++k) {
              rows.push_back(rng() % want.size());
              picked.push_back(want[rows.back()]);
            }
            column = column.pick(rows);
            want = picked;
            break;
          }
        }
        column.check_invariants();
        ASSERT_EQ(column.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(column[i]), std::bit_cast<std::uint64_t>(want[i])) << i;
        }
        if (!want.empty()) {
          const std::size_t first = rng() % want.size();
          const std::size_t count = rng() % (want.size() - first + 1);
          std::vector<double> piece(count + 1, 42.0);
          column.reader().read(first, count, piece.data());
          EXPECT_EQ(piece.back(), 42.0);  // nothing written past the piece
          piece.pop_back();
          EXPECT_EQ(bit_patterns(piece), bit_patterns(std::vector<double>(want.begin() + static_cast<std::ptrdiff_t>(first),
                                                                          want.begin() + static_cast<std::ptrdiff_t>(first + count))));
          // Weighted adds round as the scalar sum, onto any start (-0.0 among them).
          const double weight = std::array{1.0, 3.0, -0.5, 0.0, 1e300}[rng() % 5];
          std::vector<double> sums(count + 1), expected(count);
          for (std::size_t k = 0; k < count; ++k) {
            sums[k] = std::array{0.0, -0.0, 7.0, -2.5}[rng() % 4];
            expected[k] = sums[k] + weight * want[first + k];
          }
          sums.back() = 42.0;
          column.add_scaled(first, count, weight, sums.data());
          EXPECT_EQ(sums.back(), 42.0);
          sums.pop_back();
          EXPECT_EQ(bit_patterns(sums), bit_patterns(expected));
        }
      }
      for (std::size_t k = 0; k < copies.size(); ++k) {
        copies[k].check_invariants();
        expect_reads(copies[k], copied[k]);
      }
    }
  }
}

// A packed column's bits hash a row as its values do.
TEST(PackedColumn, BitsHashAsTheirValues) {
  std::mt19937_64 rng(13);
  const std::size_t n = 200;
  std::vector<Column> columns;
  for (int j = 0; j < 70; ++j) {  // more than a word of bits per row
    const ColumnKind kind = j % 3 == 0 ? ColumnKind::Spin : ColumnKind::Binary;
    std::vector<double> values(n);
    for (double& v : values) v = (rng() & 1u) != 0 ? 1.0 : (kind == ColumnKind::Binary ? 0.0 : -1.0);
    columns.emplace_back(kind, values);
    ASSERT_TRUE(columns.back().packed());
  }
  for (std::size_t first : {0u, 64u, 70u}) {
    const std::size_t rows = n - first;
    std::vector<std::uint64_t> from_bits(rows), from_values(rows);
    RowHasher by_bits(rows), by_values(rows);
    by_bits.start(from_bits);
    by_values.start(from_values);
    for (const Column& column : columns) {
      by_bits.add_bits(column.kind(), column.bits().data(), first);
      by_values.add(column.kind(), column.values().data() + first);
    }
    by_bits.finish();
    by_values.finish();
    EXPECT_EQ(from_bits, from_values) << first;
  }
}

// Folding equal rows gives the same solution whether the columns are packed or doubles (the rows'
// hashes taken from bits or from values).
TEST(PackedColumn, FoldsAsTheSameValuesHeldAsDoubles) {
  std::mt19937_64 rng(12);
  for (std::size_t n : {40u, 64u, 1500u}) {
    Solution packed;
    Solution doubles;
    packed.set_counts(std::vector<std::uint64_t>(n, 1));
    doubles.set_counts(std::vector<std::uint64_t>(n, 1));
    for (ColumnKind kind : {ColumnKind::Binary, ColumnKind::Spin, ColumnKind::Binary}) {
      std::vector<double> values(n);
      for (double& v : values) v = (rng() % 4 == 0) ? 1.0 : (kind == ColumnKind::Binary ? 0.0 : -1.0);
      const std::string name = "c" + std::to_string(packed.num_columns());
      packed.store(name, Column(kind, values));
      Column as_doubles(kind);
      for (double v : values) as_doubles.append_values(Column(ColumnKind::Real, {v}));
      doubles.store(name, as_doubles);
    }
    packed.aggregate();
    doubles.aggregate();
    EXPECT_LT(packed.num_rows(), n);
    EXPECT_TRUE(packed == doubles) << n;
    EXPECT_EQ(packed.counts(), doubles.counts()) << n;
  }
}

// A solution's message is the same whether its columns are packed or held as doubles, and it
// decodes to packed columns that read the same values.
TEST(PackedColumn, MessageIsTheSameInEitherLayout) {
  std::mt19937_64 rng(11);
  for (std::size_t n : {0u, 1u, 63u, 64u, 65u, 130u}) {
    Solution packed;
    Solution doubles;
    std::vector<std::uint64_t> counts(n, 1);
    packed.set_counts(counts);
    doubles.set_counts(counts);
    for (int j = 0; j < 3; ++j) {
      for (ColumnKind kind : {ColumnKind::Binary, ColumnKind::Spin}) {
        std::vector<double> values(n);
        for (double& v : values) v = (rng() & 1u) != 0 ? 1.0 : (kind == ColumnKind::Binary ? 0.0 : -1.0);
        const std::string name = std::string(kind_name(kind)) + std::to_string(j);
        packed.store(name, Column(kind, values));
        Column as_doubles(kind);
        for (double v : values) as_doubles.append_values(Column(ColumnKind::Real, {v}));
        ASSERT_FALSE(as_doubles.packed());
        doubles.store(name, as_doubles);
      }
    }
    const auto bytes = tessaro_serializer::versions::v1::encode_solution_message(packed);
    EXPECT_EQ(bytes, tessaro_serializer::versions::v1::encode_solution_message(doubles)) << n;
    const Solution back = tessaro_serializer::versions::v1::SerSolution::decode_from_bytes(bytes);
    EXPECT_TRUE(back == doubles) << n;
    for (const auto& [name, column] : back.columns()) EXPECT_EQ(column.packed(), n > 0) << name;
  }
}

}  // namespace
