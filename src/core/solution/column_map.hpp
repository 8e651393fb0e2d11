// The columns of a solution by name, in the order they were put: a list, and an index by name made
// the first time a name is looked up. A solution made column by column from names known to be new
// (an environment's variables) and read in its order (an evaluation in the environment's order)
// never hashes a name.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/solution/column.hpp"

namespace tessaro_core {
class NameIndex;
}  // namespace tessaro_core

namespace tessaro_core::solution {

class ColumnMap {
 public:
  using value_type = std::pair<std::string, Column>;
  using Entries = std::vector<value_type>;
  using iterator = Entries::iterator;
  using const_iterator = Entries::const_iterator;

  ColumnMap() noexcept = default;
  ColumnMap(const ColumnMap& other);
  ColumnMap(ColumnMap&& other) noexcept;
  ColumnMap& operator=(const ColumnMap& other);
  ColumnMap& operator=(ColumnMap&& other) noexcept;
  ~ColumnMap();

  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  void clear() noexcept;

  // The entry of `name`, or end().
  const_iterator find(std::string_view name) const { return begin() + static_cast<std::ptrdiff_t>(place_of(name)); }
  iterator find(std::string_view name) { return begin() + static_cast<std::ptrdiff_t>(place_of(name)); }
  bool contains(std::string_view name) const { return place_of(name) != size(); }
  // The column of `name`, which must have one (a fault otherwise).
  const Column& at(std::string_view name) const;

  // Puts `column` last under `name`, unless the name has a column: that one then stays as it is,
  // and the answer is false.
  std::pair<iterator, bool> try_emplace(std::string name, Column column);
  // Puts `column` last under `name` (a string or a view of one), which the caller knows no column
  // has: nothing is looked up, and the name is hashed only when an index is kept.
  template <class Name>
  void append_new(Name&& name, Column&& column) {
    if (index_.load(std::memory_order_relaxed) == nullptr) [[likely]] {
      entries_.emplace_back(std::forward<Name>(name), std::move(column));
    } else {
      append_indexed(std::string(std::forward<Name>(name)), std::move(column));
    }
  }
  // Takes out the entry at `at`; the others keep their order. Gives the entry after it.
  iterator erase(const_iterator at);
  // Takes out the entries whose place `gone` marks (it has an entry per place) in one pass, the
  // others keeping their order, and gives their columns in the order of their places. The index,
  // when there is one, follows the places that moved without hashing a name.
  std::vector<Column> erase_marked(const std::vector<bool>& gone);

  // Every name once, and found at its own place (a fault otherwise); for tests.
  void check_invariants() const;

 private:
  // The place of `name` in the list, size() when it has none.
  std::size_t place_of(std::string_view name) const;
  // The index, made first when there is none yet (by one of any number of readers at once).
  const NameIndex& index() const;
  // append_new while there is an index.
  void append_indexed(std::string&& name, Column&& column);

  Entries entries_;
  // Made on the first lookup of a list past a few entries; kept up by every change after that.
  mutable std::atomic<NameIndex*> index_{nullptr};
};

}  // namespace tessaro_core::solution
