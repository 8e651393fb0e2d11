// The hash of a solution's row as RowHasher documents it, gathered bit by bit and hashed by
// SipHash-1-3 itself: the oracle of the row hashing tests.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/solution/column.hpp"
#include "core/table_hash.hpp"
#include "util/siphash.hpp"

namespace tessaro_test {

// Row `row` of `columns` (each a kind and its values), in column order: each value's word when
// its column comes, a word of bits after 64 bits and at the end, its first column in its highest
// gathered bit.
inline std::uint64_t reference_row_hash(
    const std::vector<std::pair<tessaro_core::solution::ColumnKind, std::vector<double>>>& columns,
    std::size_t row) {
  using tessaro_core::solution::ColumnKind;
  const tessaro_core::HashKey& key = tessaro_core::process_hash_key();
  tessaro_util::SipHasher13 expected(key.k0, key.k1);
  std::uint64_t word = 0;
  int bits = 0;
  for (const auto& [kind, values] : columns) {
    const double v = values[row];
    if (kind == ColumnKind::Binary || kind == ColumnKind::Spin) {
      word = word << 1 | ((kind == ColumnKind::Binary ? v != 0.0 : v > 0.0) ? 1 : 0);
      if (++bits == 64) expected.write_uint64(word), word = 0, bits = 0;
    } else {
      expected.write_uint64(std::isnan(v) ? 0x7ff8000000000000ULL : std::bit_cast<std::uint64_t>(v));
    }
  }
  if (bits != 0) expected.write_uint64(word);
  return expected.finish();
}

}  // namespace tessaro_test
