// The columns of a solution by name, in the order they were put: a list, and an index by name made
// the first time a name is looked up. A solution made column by column from names known to be new
// (an environment's variables) and read in its order (an evaluation in the environment's order)
// never hashes a name.
//
// A column taken out leaves a mark in its place, which the walks pass over; the list is compacted
// once the marks outnumber the columns, so that taking out any column costs the same whatever
// stands after it, and a walk passes at most one mark per column. While marks stand, a tree of the
// live places (a Fenwick tree) finds the column at a position in logarithmic time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/marked_list.hpp"
#include "core/solution/column.hpp"

namespace tessaro_core::solution {

class ColumnMap {
 public:
  using value_type = std::pair<std::string, Column>;
  using Entries = std::vector<value_type>;

  // The live entries in order; a mark is passed over.
  using iterator = MarkedIter<value_type>;
  using const_iterator = MarkedIter<const value_type>;

  ColumnMap() noexcept = default;
  ColumnMap(const ColumnMap& other);
  ColumnMap(ColumnMap&& other) noexcept;
  ColumnMap& operator=(const ColumnMap& other);
  ColumnMap& operator=(ColumnMap&& other) noexcept;
  ~ColumnMap();

  iterator begin() noexcept { return at_place(0); }
  iterator end() noexcept { return at_place(entries_.size()); }
  const_iterator begin() const noexcept { return at_place(0); }
  const_iterator end() const noexcept { return at_place(entries_.size()); }
  // Calls `walk(first, last)` with the bounds of a walk over the live entries: plain pointers
  // while no place is marked, marked walks otherwise (the walk takes either).
  template <class Walk>
  decltype(auto) walk(Walk&& walk) const {
    return walk_live(entries_, gone_, std::forward<Walk>(walk));
  }
  // The live entries.
  std::size_t size() const noexcept { return entries_.size() - dead_; }
  bool empty() const noexcept { return size() == 0; }
  void reserve(std::size_t n) { entries_.reserve(n); }
  void clear() noexcept;

  // The places, live or marked: a place of an entry stays until the list is compacted.
  std::size_t places() const noexcept { return entries_.size(); }
  // The place of the entry `at` (of this list).
  std::size_t place(const_iterator at) const noexcept { return at.place_from(entries_.data()); }
  // The entry at position `j` of the live ones (j < size()).
  const value_type& at_position(std::size_t j) const;

  // The entry of `name`, or end().
  const_iterator find(std::string_view name) const { return at_place(place_of(name)); }
  iterator find(std::string_view name) { return at_place(place_of(name)); }
  bool contains(std::string_view name) const { return place_of(name) != places(); }
  // The column of `name`, which must have one (a fault otherwise).
  const Column& at(std::string_view name) const;

  // Puts `column` last under `name`, unless the name has a column: that one then stays as it is,
  // and the answer is false.
  std::pair<iterator, bool> try_emplace(std::string name, Column column);
  // Puts `column` last under `name` (a string or a view of one), which the caller knows no column
  // has: nothing is looked up, and the name is hashed only when an index is kept.
  template <class Name>
  void append_new(Name&& name, Column&& column) {
    if (index_.load(std::memory_order_relaxed) == nullptr && gone_.empty()) [[likely]] {
      entries_.emplace_back(std::forward<Name>(name), std::move(column));
    } else {
      append_indexed(std::string(std::forward<Name>(name)), std::move(column));
    }
  }
  // Takes out the entry at `at` and gives its column; the others keep their order.
  Column erase(const_iterator at);
  // Takes out the live entries whose place `gone` marks (it has an entry per place) in one pass,
  // the others keeping their order, and gives their columns in the order of their places. The
  // index, when there is one, follows the places that moved without hashing a name.
  std::vector<Column> erase_marked(const std::vector<bool>& gone);

  // Every name once, found at its own place, the marks counted and passed over, the tree of live
  // places true (a fault otherwise); for tests.
  void check_invariants() const;

 private:
  iterator at_place(std::size_t place) noexcept { return marked_at(entries_, gone_, place); }
  const_iterator at_place(std::size_t place) const noexcept { return marked_at(entries_, gone_, place); }
  // The place of `name` in the list, places() when it has none.
  std::size_t place_of(std::string_view name) const;
  // The index, made first when there is none yet (by one of any number of readers at once).
  const NameIndex& index() const;
  // append_new while there is an index or a mark.
  void append_indexed(std::string&& name, Column&& column);
  // A new last place, live: its mark and its count in the tree.
  void grow_marks();
  // Moves the live entries up over the marked places, in one pass; the index follows.
  void compact();

  Entries entries_;
  // Per place 1 where its entry is gone; empty before the first erasure of a place not last and
  // after each compaction (then `live_` is empty too).
  std::vector<std::uint8_t> gone_;
  // The Fenwick tree of the live places (1-based: live_[i - 1] counts the live places in
  // (i - lowbit(i), i]).
  std::vector<std::uint32_t> live_;
  std::size_t dead_ = 0;
  // Made on the first lookup of a list past a few entries; kept up by every change after that.
  mutable std::atomic<NameIndex*> index_{nullptr};
};

}  // namespace tessaro_core::solution
