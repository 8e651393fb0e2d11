// The instruction set a process runs, and the bit columns' loops giving the bits of a plain oracle
// on random inputs. The suite runs once at the processor's highest set and once more on the plain
// loops (TESSARO_ISA=scalar, tests/CMakeLists.txt), so every set meets the same oracle; the
// evaluation kernels of every width meet theirs in one run (evaluation_plan_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/solution/column.hpp"
#include "core/solution/evaluation_kernel.hpp"
#include "core/solution/row_hash.hpp"
#include "row_hash_reference.hpp"
#include "util/bits.hpp"
#include "util/isa.hpp"

namespace {

using namespace tessaro_core::solution;
using tessaro_util::Isa;

TEST(Isa, TheSettingOnlyLowersTheProcessorsSet) {
  struct Case {
    Isa cpu;
    const char* setting;
    Isa chosen;
  };
  const Case cases[] = {
#if defined(__x86_64__)
      {Isa::avx512f, nullptr, Isa::avx512f},
      {Isa::avx512f, "avx2", Isa::avx2},
      {Isa::avx512f, "sse2", Isa::sse2},
      {Isa::avx2, "avx512f", Isa::avx2},  // a set the processor lacks is never taken
      {Isa::sse2, "avx2", Isa::sse2},
      {Isa::avx2, "AVX2", Isa::avx2},  // no set's name: nothing changes
      {Isa::avx2, "avx", Isa::avx2},
#else
      {Isa::generic, nullptr, Isa::generic},
      {Isa::generic, "avx2", Isa::generic},
#endif
      {tessaro_util::cpu_isa(), "scalar", Isa::scalar},
      {Isa::scalar, nullptr, Isa::scalar},
      {tessaro_util::cpu_isa(), "", tessaro_util::cpu_isa()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tessaro_util::isa_choice(c.cpu, c.setting), c.chosen)
        << tessaro_util::isa_name(c.cpu) << " " << (c.setting != nullptr ? c.setting : "(unset)");
  }
  for (std::size_t k = 0; k < tessaro_util::kIsaNames.size(); ++k) {
    EXPECT_EQ(tessaro_util::isa_named(tessaro_util::kIsaNames[k]), static_cast<Isa>(k));
  }
}

// A setting that names no set is told of in one line that quotes it and lists the sets it takes.
TEST(Isa, AnUnknownSettingIsToldOfWithTheSetsItTakes) {
#if defined(__x86_64__)
  EXPECT_EQ(tessaro_util::unknown_isa_warning("AVX2"),
            "tessaro: TESSARO_ISA 'AVX2' names no instruction set and is ignored; it takes scalar, sse2, avx2 or "
            "avx512f\n");
#else
  EXPECT_EQ(tessaro_util::unknown_isa_warning("avx2"),
            "tessaro: TESSARO_ISA 'avx2' names no instruction set and is ignored; it takes scalar or generic\n");
#endif
  const std::string long_setting(300, 'x');
  EXPECT_EQ(tessaro_util::unknown_isa_warning(long_setting).find(std::string(201, 'x')), std::string::npos);
}

// What the test passes set is a set's name, and this process runs it (or the processor's highest,
// when lower); the evaluation starts at the kernel of that set.
TEST(Isa, ThisProcessRunsTheSetItIsGiven) {
  const char* setting = std::getenv("TESSARO_ISA");
  if (setting != nullptr) {
    ASSERT_TRUE(tessaro_util::isa_named(setting)) << "TESSARO_ISA=" << setting;
  }
  EXPECT_EQ(tessaro_util::isa(), tessaro_util::isa_choice(tessaro_util::cpu_isa(), setting));
  EXPECT_EQ(block_kernels().front().isa, tessaro_util::isa_name(tessaro_util::isa()));
  EXPECT_EQ(std::string_view(block_kernels().back().isa), "scalar");
}

std::vector<std::uint64_t> patterns(const std::vector<double>& values) {
  std::vector<std::uint64_t> out;
  for (double v : values) out.push_back(std::bit_cast<std::uint64_t>(v));
  return out;
}

// Pieces of odd lengths from odd offsets of binary and spin columns, read and added onto values,
// against the column's values one at a time.
TEST(Isa, BitColumnsReadAndAddTheirValuesFromAnyOffset) {
  std::mt19937_64 rng(60);
  for (ColumnKind kind : {ColumnKind::Binary, ColumnKind::Spin}) {
    for (std::size_t size : {1u, 3u, 5u, 63u, 65u, 127u, 129u, 191u, 333u}) {
      std::vector<std::uint64_t> bits(tessaro_util::words_for(size));
      for (auto& w : bits) w = rng();
      if (size % 64 != 0) bits.back() &= (std::uint64_t{1} << (size % 64)) - 1;
      const Column column = Column::from_bits(kind, bits, size);
      std::vector<double> values(size);
      for (std::size_t i = 0; i < size; ++i) values[i] = column.bit_value(tessaro_util::word_bit(bits.data(), i));
      ASSERT_EQ(patterns(column.values()), patterns(values));
      for (int trial = 0; trial < 20; ++trial) {
        const std::size_t first = rng() % size;
        const std::size_t count = 1 + rng() % (size - first);
        const double weight = std::array{1.0, -3.0, 0.1, 0.0}[trial % 4];
        std::vector<double> read(count + 1, 42.0), sums(count + 1, 42.0), want_read, want_sums;
        for (std::size_t k = 0; k < count; ++k) {
          sums[k] = std::array{0.0, -0.0, 7.0, -2.5}[rng() % 4];
          want_read.push_back(values[first + k]);
          want_sums.push_back(sums[k] + weight * values[first + k]);
        }
        want_read.push_back(42.0);  // nothing written past the piece
        want_sums.push_back(42.0);
        column.reader().read(first, count, read.data());
        column.add_scaled(first, count, weight, sums.data());
        ASSERT_EQ(patterns(read), patterns(want_read)) << size << " from " << first;
        ASSERT_EQ(patterns(sums), patterns(want_sums)) << size << " from " << first;
      }
    }
  }
}

// Tiles of every size from 1 to 65 rows (past the last four, which may go four at a time), their
// bit columns read from any offset, against each row's hash gathered bit by bit.
TEST(Isa, RowHashesOfTilesOfOneTo65Rows) {
  std::mt19937_64 rng(65);
  const double reals[] = {0.0, -0.0, 1.5, std::nan(""), 1e300};
  for (std::size_t rows = 1; rows <= 65; ++rows) {
    const std::size_t offset = rng() % 100;
    std::vector<std::pair<ColumnKind, std::vector<double>>> columns;
    std::vector<Column> stored;
    for (std::size_t k = 0; k < 70 + rows % 5; ++k) {
      const ColumnKind kind = k % 23 == 7 ? ColumnKind::Real : (k % 3 == 0 ? ColumnKind::Spin : ColumnKind::Binary);
      std::vector<double> values(offset + rows);
      for (double& v : values) {
        const bool bit = (rng() & 1u) != 0;
        v = kind == ColumnKind::Real ? reals[rng() % 5] : (kind == ColumnKind::Spin ? (bit ? 1.0 : -1.0) : (bit ? 1.0 : 0.0));
      }
      stored.emplace_back(kind, values);
      columns.emplace_back(kind, std::vector<double>(values.begin() + static_cast<std::ptrdiff_t>(offset), values.end()));
    }
    std::vector<std::uint64_t> hashes(rows);
    RowHasher hasher(rows);
    hasher.start(hashes);
    for (std::size_t k = 0; k < stored.size(); ++k) {
      if (stored[k].packed() && k % 2 == 0) {
        hasher.add_bits(stored[k].kind(), stored[k].bits().data(), offset);
      } else {
        hasher.add(stored[k].kind(), columns[k].second.data());
      }
    }
    hasher.finish();
    for (std::size_t i = 0; i < rows; ++i) {
      ASSERT_EQ(hashes[i], tessaro_test::reference_row_hash(columns, i)) << rows << " rows, row " << i;
    }
  }
}

}  // namespace
