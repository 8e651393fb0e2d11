#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/solution/result_table.hpp"
#include "scoped_env.hpp"
#include "util/parallel.hpp"

namespace {

using tessaro_core::solution::ResultTable;

// The lists a table holds, in its order.
using Lists = std::vector<std::pair<std::string, std::vector<bool>>>;

Lists lists_of(const ResultTable& table) {
  Lists out;
  for (const auto& [name, flags] : table) out.emplace_back(name, flags.to_vector());
  return out;
}

std::vector<bool> random_flags(std::mt19937_64& rng, std::size_t size) {
  std::vector<bool> flags(size);
  for (std::size_t i = 0; i < size; ++i) flags[i] = (rng() & 1u) != 0;
  return flags;
}

// Every change of a table against the same change of plain lists, with lists of lengths about a
// word's edge; the table's layout checked after each.
TEST(ResultTable, ChangesAgreeWithPlainLists) {
  std::mt19937_64 rng(7);
  const std::vector<std::size_t> sizes = {0, 1, 7, 63, 64, 65, 130};
  for (int round = 0; round < 200; ++round) {
    ResultTable table;
    Lists expected;
    const auto size = [&] { return sizes[rng() % sizes.size()]; };
    const std::size_t names = rng() % 6;
    for (std::size_t k = 0; k < names; ++k) {
      const std::vector<bool> flags = random_flags(rng, size());
      table.append("n" + std::to_string(k), flags);
      expected.emplace_back("n" + std::to_string(k), flags);
    }
    table.check_invariants();
    ASSERT_EQ(lists_of(table), expected);
    switch (rng() % 5) {
      case 0: {  // set: replaced in place or appended
        const std::string name = "n" + std::to_string(rng() % (names + 2));
        const std::vector<bool> flags = random_flags(rng, size());
        table.set(name, flags);
        auto it = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == name; });
        if (it == expected.end()) {
          expected.emplace_back(name, flags);
        } else {
          it->second = flags;
        }
        break;
      }
      case 1: {  // keep_rows: the flags at true entries, none past the mask
        const std::vector<bool> keep = random_flags(rng, size());
        table.keep_rows(keep);
        for (auto& [name, flags] : expected) {
          std::vector<bool> kept;
          for (std::size_t i = 0; i < flags.size() && i < keep.size(); ++i) {
            if (keep[i]) kept.push_back(flags[i]);
          }
          flags = kept;
        }
        break;
      }
      case 2: {  // pick: ascending rows, as far as each list reaches
        std::vector<std::size_t> rows;
        for (std::size_t i = 0; i < 140; ++i) {
          if (rng() % 3 == 0) rows.push_back(i);
        }
        table = table.pick(rows);
        for (auto& [name, flags] : expected) {
          std::vector<bool> picked;
          for (std::size_t row : rows) {
            if (row >= flags.size()) break;
            picked.push_back(flags[row]);
          }
          flags = picked;
        }
        break;
      }
      case 3: {  // keep_lists_of_size
        const std::size_t keep = expected.empty() ? 0 : expected[rng() % expected.size()].second.size();
        table.keep_lists_of_size(keep);
        std::erase_if(expected, [&](const auto& e) { return e.second.size() != keep; });
        break;
      }
      case 4: {  // join with a table of some of the names in another order
        ResultTable other;
        Lists theirs;
        for (std::size_t k = names + 1; k-- > 0;) {
          if (rng() % 3 == 0) continue;
          theirs.emplace_back("n" + std::to_string(k), random_flags(rng, size()));
          other.append(theirs.back().first, theirs.back().second);
        }
        table.join(other);
        Lists joined;
        for (const auto& [name, flags] : expected) {
          for (const auto& [their_name, their_flags] : theirs) {
            if (their_name != name) continue;
            std::vector<bool> both = flags;
            both.insert(both.end(), their_flags.begin(), their_flags.end());
            joined.emplace_back(name, both);
          }
        }
        expected = joined;
        break;
      }
    }
    table.check_invariants();
    ASSERT_EQ(lists_of(table), expected) << "round " << round;
    // Equal whatever the order of the names; a flag changed makes them differ.
    ResultTable reversed;
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) reversed.append(it->first, it->second);
    EXPECT_TRUE(table == reversed);
    for (auto& [name, flags] : expected) {
      if (flags.empty()) continue;
      flags[0] = !flags[0];
      ResultTable changed;
      for (const auto& [n, f] : expected) changed.append(n, f);
      EXPECT_FALSE(table == changed);
      break;
    }
  }
}

// Bytes as the evaluation writes flags: any byte other than 0 is true, in runs that end anywhere in
// a word; each list's bits past its flags 0. Many lists are packed on several threads, a run of
// lists a task, the runs of uneven length.
TEST(ResultTable, FromBytes) {
  std::mt19937_64 rng(11);
  const ScopedEnv threads("TESSARO_NUM_THREADS", "8");
  const std::pair<std::size_t, std::size_t> shapes[] = {{3, 0}, {3, 1}, {3, 8}, {3, 9}, {3, 63}, {3, 64},
                                                         {3, 65}, {3, 200}, {1001, 450}};
  ASSERT_GT(tessaro_util::workers_for(1001, 1001 * 450.0), 1u);
  for (const auto& [lists, rows] : shapes) {
    std::vector<std::string> names;
    for (std::size_t k = 0; k < lists; ++k) names.push_back("n" + std::to_string(k));
    std::vector<std::uint8_t> bytes(names.size() * rows);
    const std::uint8_t values[] = {0, 1, 2, 0x7f, 0x80, 0xff};
    for (auto& byte : bytes) byte = values[rng() % 6];
    const ResultTable table = ResultTable::from_bytes(names, bytes.data(), rows);
    table.check_invariants();
    ASSERT_EQ(table.size(), names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
      EXPECT_EQ(table.name(k), names[k]);
      std::vector<bool> expected(rows);
      for (std::size_t i = 0; i < rows; ++i) expected[i] = bytes[k * rows + i] != 0;
      EXPECT_EQ(table.flags(k).to_vector(), expected) << lists << " lists, " << rows << " rows, list " << k;
      EXPECT_EQ(table.flags(k).count(), static_cast<std::size_t>(std::count(expected.begin(), expected.end(), true)));
    }
  }
}

// A matrix of rows of bits as a byte form holds results: bit k of each row to the list of the k-th
// position's name, a name at several positions taking their bits row by row, positions past the
// names passed over; against lists filled a flag at a time, with widths about a word's edge and
// the matrix's bits past its rows set.
TEST(ResultTable, FromBitRows) {
  std::mt19937_64 rng(13);
  for (int round = 0; round < 300; ++round) {
    const std::size_t widths[] = {1, 2, 5, 63, 64, 65, 130};
    const std::size_t width = widths[rng() % 7];
    const std::size_t rows = rng() % 3 == 0 ? rng() % 3 : rng() % 200;
    const std::size_t used = rng() % 4 == 0 ? width : rng() % (width + 1);
    // Positions of names out of a few (repeats) or of their own (distinct).
    const bool repeats = rng() % 2 == 0;
    std::vector<std::size_t> slot;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < used; ++k) {
      const std::size_t d = repeats && !names.empty() && rng() % 2 == 0 ? rng() % names.size() : names.size();
      if (d == names.size()) names.push_back("n" + std::to_string(k));
      slot.push_back(d);
    }
    std::vector<std::uint64_t> matrix((rows * width + 63) / 64 + rng() % 2);
    for (auto& word : matrix) word = rng();
    const auto bit = [&](std::size_t j) { return ((matrix[j / 64] >> (j % 64)) & 1u) != 0; };
    const ResultTable table = ResultTable::from_bit_rows(names, slot, matrix, rows, width);
    table.check_invariants();
    Lists expected;
    for (const auto& name : names) expected.emplace_back(name, std::vector<bool>());
    for (std::size_t row = 0; row < rows; ++row) {
      for (std::size_t k = 0; k < used; ++k) expected[slot[k]].second.push_back(bit(row * width + k));
    }
    ASSERT_EQ(lists_of(table), expected) << "round " << round;
  }
}

}  // namespace
