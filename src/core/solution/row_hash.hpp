// The hashes of a solution's rows, by which it folds equal rows together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/solution/column.hpp"

namespace tessaro_core::solution {

// Hashes rows under the sameness by which a solution folds its rows (every NaN alike, 0.0 and
// -0.0 apart): equal rows get equal hashes. The columns come one after the other, in one order for
// all rows of a solution, for a tile of rows at a time. A binary column gives each row one bit
// (whether its value is not 0), a spin column one bit (whether it is above 0); the bits gather into
// a word per row, taken in after every 64 of them, so rows of 0/1 and ±1 values cost a few
// operations per value. An integer or real column takes in each value's bits as a word. A row's
// hash is SipHash-1-3 of its words under the process's hash key: nobody without the key can choose
// rows whose hashes collide, which would make folding compare every row with every other.
class RowHasher {
 public:
  // For tiles of up to `max_rows` rows.
  explicit RowHasher(std::size_t max_rows);
  // Starts a tile of hashes.size() rows (at most max_rows), whose hashes finish() writes there.
  void start(std::span<std::uint64_t> hashes);
  // The tile's values in the next column, one per row.
  void add(ColumnKind kind, const double* values) noexcept;
  // The same for a packed binary or spin column (Column::bits), its tile's rows from bit `first`.
  void add_bits(ColumnKind kind, const std::uint64_t* bits, std::size_t first) noexcept;
  // Takes in the bits not yet taken in and writes the tile's hashes.
  void finish() noexcept;

 private:
  // Takes the gathered bits into the rows' hashes.
  void take_bits() noexcept;


  std::span<std::uint64_t> hashes_;
  // The SipHash-1-3 state of each row of the tile, one array per state word, so that one column
  // runs the same round over rows side by side. Every row has taken in the same whole words, so
  // the rows share one length and none has a partial word.
  std::vector<std::uint64_t> v0_, v1_, v2_, v3_;
  std::uint64_t words_ = 0;                 // words taken in by each row
  std::vector<std::uint64_t> bits_words_;   // per row: the bits being gathered
  unsigned bits_ = 0;                       // bits gathered in bits_words_
};

}  // namespace tessaro_core::solution
