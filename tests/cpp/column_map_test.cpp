// The columns of a solution by name against a plain list searched from the start: random puts,
// lookups, erasures (one or many at once), copies and moves, with the index made at any point or never.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/solution/column_map.hpp"

namespace {

using tessaro_core::solution::Column;
using tessaro_core::solution::ColumnKind;
using tessaro_core::solution::ColumnMap;

// A column that tells which put made it: one real value.
Column tagged(double tag) { return Column(ColumnKind::Real, std::vector<double>{tag}); }

using Reference = std::vector<std::pair<std::string, double>>;

std::optional<std::size_t> place_in(const Reference& reference, const std::string& name) {
  const auto it = std::find_if(reference.begin(), reference.end(), [&](const auto& e) { return e.first == name; });
  if (it == reference.end()) return std::nullopt;
  return static_cast<std::size_t>(it - reference.begin());
}

void expect_same(const ColumnMap& map, const Reference& reference) {
  map.check_invariants();
  ASSERT_EQ(map.size(), reference.size());
  std::size_t k = 0;
  for (const auto& [name, column] : map) {
    EXPECT_EQ(name, reference[k].first);
    EXPECT_EQ(column[0], reference[k].second);
    EXPECT_EQ(map.at_position(k).first, name);
    ++k;
  }
}

TEST(ColumnMap, ActsAsAListSearchedFromTheStart) {
  std::mt19937_64 rng(2026);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // Few names in some trials (searched in order), many in others (an index).
    const std::size_t names = trial % 3 == 0 ? 6 : 300;
    ColumnMap map;
    Reference reference;
    double tag = 0.0;
    for (int step = 0; step < 1500; ++step) {
      const std::string name = "n" + std::to_string(rng() % names);
      switch (rng() % 9) {
        case 0:
        case 1: {  // a put, kept only for a new name
          tag += 1.0;
          const auto [it, put] = map.try_emplace(name, tagged(tag));
          const auto place = place_in(reference, name);
          EXPECT_EQ(put, !place.has_value());
          if (!place) reference.emplace_back(name, tag);
          EXPECT_EQ(it->first, name);
          EXPECT_EQ(it->second[0], reference[place.value_or(reference.size() - 1)].second);
          break;
        }
        case 2: {  // a put of a name known to be new
          if (place_in(reference, name)) break;
          tag += 1.0;
          map.append_new(name, tagged(tag));
          reference.emplace_back(name, tag);
          break;
        }
        case 3:
        case 8: {  // an erasure
          const auto place = place_in(reference, name);
          const auto it = map.find(name);
          ASSERT_EQ(it != map.end(), place.has_value());
          if (!place) break;
          const Column taken = map.erase(it);
          EXPECT_EQ(taken[0], reference[*place].second);
          reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(*place));
          break;
        }
        case 4: {  // a copy, and a move, stand for the list
          if (rng() % 4 != 0) break;
          ColumnMap copy = map;
          expect_same(copy, reference);
          ColumnMap moved = std::move(copy);
          map = std::move(moved);
          break;
        }
        case 5: {  // erasures of any entries at once, the columns taken given in place order
          if (rng() % 4 != 0) break;
          // Marked by place: the places of the entries, live or not.
          std::vector<bool> gone(map.places());
          std::vector<bool> picked(reference.size());
          std::size_t k = 0;
          for (auto it = map.begin(); it != map.end(); ++it, ++k) {
            picked[k] = rng() % 5 == 0;
            gone[map.place(it)] = picked[k];
          }
          const std::vector<Column> taken = map.erase_marked(gone);
          std::vector<double> expected_taken;
          Reference kept;
          for (std::size_t k = 0; k < picked.size(); ++k) {
            if (picked[k]) {
              expected_taken.push_back(reference[k].second);
            } else {
              kept.push_back(reference[k]);
            }
          }
          reference = kept;
          ASSERT_EQ(taken.size(), expected_taken.size());
          for (std::size_t k = 0; k < taken.size(); ++k) EXPECT_EQ(taken[k][0], expected_taken[k]);
          break;
        }
        default: {  // a lookup
          const auto place = place_in(reference, name);
          const auto it = std::as_const(map).find(name);
          ASSERT_EQ(it != map.end(), place.has_value());
          if (place) {
            EXPECT_EQ(&*it, &map.at_position(*place));
            EXPECT_EQ(std::distance(std::as_const(map).begin(), it), static_cast<std::ptrdiff_t>(*place));
          }
          EXPECT_EQ(map.contains(name), place.has_value());
        }
      }
      expect_same(map, reference);
    }
    expect_same(map, reference);
    map.clear();
    expect_same(map, {});
  }
}

// Readers in several threads may each be the first to look a name up: one index serves them all.
TEST(ColumnMap, ReadersMakingTheIndexAtOnceAllFindEveryName) {
  for (int trial = 0; trial < 20; ++trial) {
    ColumnMap map;
    for (int k = 0; k < 500; ++k) map.append_new("v" + std::to_string(k), tagged(k));
    std::vector<std::thread> readers;
    std::vector<int> found(4, 0);
    for (std::size_t r = 0; r < found.size(); ++r) {
      readers.emplace_back([&, r] {
        for (int k = 0; k < 500; ++k) {
          const auto it = map.find("v" + std::to_string(k));
          found[r] += it != map.end() && it->second[0] == k;
        }
      });
    }
    for (std::thread& reader : readers) reader.join();
    for (const int count : found) EXPECT_EQ(count, 500);
    map.check_invariants();
  }
}

}  // namespace
