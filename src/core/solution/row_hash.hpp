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
// (whether its value is not 0), a spin column one bit (whether it is above 0); every 64 such
// columns make one word per row, their first column in its highest bit (fewer at the end of the
// row, the first of them in the highest bit they take). The columns' bits are gathered as words of
// 64 rows, and 64 columns of them turned into the rows' words in one bit-matrix transpose, so that
// rows of 0/1 and ±1 values cost a fraction of an operation per value. An integer or real column
// takes in each value's bits as a word when it comes. A row's hash is SipHash-1-3 of its words
// under the process's hash key: nobody without the key can choose rows whose hashes collide, which
// would make folding compare every row with every other.
class RowHasher {
 public:
  // For tiles of up to `max_rows` rows.
  explicit RowHasher(std::size_t max_rows);
  // Starts a tile of hashes.size() rows (at most max_rows), whose hashes finish() writes there.
  void start(std::span<std::uint64_t> hashes);
  // The tile's values in the next column, one per row.
  void add(ColumnKind kind, const double* values) noexcept;
  // The same for a packed binary or spin column (Column::bits), its tile's rows from bit `first`;
  // the bits are read up to the tile's finish().
  void add_bits(ColumnKind kind, const std::uint64_t* bits, std::size_t first) noexcept;
  // Takes in the bits not yet taken in and writes the tile's hashes.
  void finish() noexcept;

 private:
  // A binary or spin column whose bits wait for the transpose: the tile's row i at bit first + i
  // of `words`, each flipped when `flip` is all ones.
  struct BitColumn {
    const std::uint64_t* words;
    std::size_t first;
    std::uint64_t flip;
  };
  // Takes the waiting columns' bits into the rows' hashes as one word per row.
  void take_bits() noexcept;

  std::span<std::uint64_t> hashes_;
  // The SipHash-1-3 state of each row of the tile, one array per state word, so that one column
  // runs the same round over rows side by side. Every row has taken in the same whole words, so
  // the rows share one length and none has a partial word.
  std::vector<std::uint64_t> v0_, v1_, v2_, v3_;
  std::uint64_t words_ = 0;                // words taken in by each row
  std::vector<BitColumn> waiting_;         // at most 64
  std::size_t tile_words_ = 0;             // words of bits of a tile's column
  std::vector<std::uint64_t> value_bits_;  // the bits of the waiting columns added as values, tile_words_ each
  std::vector<std::uint64_t> row_words_;   // per row: the word of the waiting columns' bits
};

}  // namespace tessaro_core::solution
