// Quadratic terms: rows by the smaller id, columns by the larger, both ascending.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/term/linear.hpp"

namespace tessaro_core::term {

struct TwoVarTerm {
  std::uint32_t idx;
  Neighborhood neighborhood;
};

// The rows in ascending order of their ids. A store of one row (what a product of two variables
// makes) keeps it inline, with no allocation of its own. From the second row on, each row keeps
// its place in memory, so that adding a row costs a logarithmic search however many rows there are
// and wherever the new one goes: expressions built term by term in random order stay linear in the
// number of terms. A store of many rows also finds them through a hash index, which spares the
// lookups of a large store the walk down the tree.
class QuadraticRows {
  using Map = std::map<std::uint32_t, TwoVarTerm>;
  static constexpr std::size_t kIndexFrom = 64;

  // On the inline row of a one-row store, or on a row of the map.
  template <class MapIterator, class Row>
  class Iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = TwoVarTerm;
    using difference_type = std::ptrdiff_t;
    using pointer = Row*;
    using reference = Row&;

    Iterator() = default;
    // `single` is the inline row of a one-row store (null otherwise), `it` the map's end there.
    Iterator(Row* single, bool on_single, MapIterator it) : single_(single), on_single_(on_single), it_(it) {}
    reference operator*() const { return on_single_ ? *single_ : it_->second; }
    pointer operator->() const { return &**this; }
    Iterator& operator++() {
      if (on_single_) {
        on_single_ = false;
      } else {
        ++it_;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    Iterator& operator--() {
      if (single_ != nullptr) {
        on_single_ = true;
      } else {
        --it_;
      }
      return *this;
    }
    Iterator operator--(int) {
      Iterator before = *this;
      --*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.on_single_ == b.on_single_ && a.it_ == b.it_; }

   private:
    Row* single_ = nullptr;
    bool on_single_ = false;
    MapIterator it_;
  };

 public:
  using iterator = Iterator<Map::iterator, TwoVarTerm>;
  using const_iterator = Iterator<Map::const_iterator, const TwoVarTerm>;

  QuadraticRows() = default;
  QuadraticRows(const QuadraticRows& other) : single_(other.single_), rows_(other.rows_) { rebuild_index(); }
  QuadraticRows(QuadraticRows&& other) noexcept
      : single_(std::move(other.single_)), rows_(std::move(other.rows_)), index_(std::move(other.index_)) {
    other.clear();
  }
  QuadraticRows& operator=(const QuadraticRows& other) {
    if (this != &other) {
      single_ = other.single_;
      rows_ = other.rows_;
      rebuild_index();
    }
    return *this;
  }
  QuadraticRows& operator=(QuadraticRows&& other) noexcept {
    if (this != &other) {
      single_ = std::move(other.single_);
      rows_ = std::move(other.rows_);
      index_ = std::move(other.index_);
      other.clear();
    }
    return *this;
  }

  iterator begin() noexcept { return {single(), single_.has_value(), rows_.begin()}; }
  iterator end() noexcept { return {single(), false, rows_.end()}; }
  const_iterator begin() const noexcept { return {single(), single_.has_value(), rows_.begin()}; }
  const_iterator end() const noexcept { return {single(), false, rows_.end()}; }
  std::size_t size() const noexcept { return single_ ? 1 : rows_.size(); }
  bool empty() const noexcept { return !single_ && rows_.empty(); }
  // The row at `position` in id order; a walk, for inspection.
  const TwoVarTerm& operator[](std::size_t position) const {
    return *std::next(begin(), static_cast<std::ptrdiff_t>(position));
  }

  // The row of `id`, or null.
  const TwoVarTerm* find(std::uint32_t id) const noexcept;
  // The row of `id`, inserted empty when missing.
  TwoVarTerm& find_or_insert(std::uint32_t id) { return *find_or_insert_new(id).first; }
  // The same, and whether the row was inserted by this call.
  std::pair<TwoVarTerm*, bool> find_or_insert_new(std::uint32_t id);
  // `change(row)` on the row of `id`, inserted empty when missing; when `change` throws, a row
  // inserted for it is removed again, so that the store is as it was.
  template <class Change>
  void change_row(std::uint32_t id, Change change) {
    const auto [row, inserted] = find_or_insert_new(id);
    try {
      change(*row);
    } catch (...) {
      if (inserted) erase(id);
      throw;
    }
  }
  // `visit(k, find_or_insert(id_of(k)))` for k < n, the ids ascending: a store of many rows but
  // not many more than n is walked once along its rows instead of searched for each id.
  template <class IdOf, class Visit>
  void find_or_insert_ascending(std::size_t n, IdOf id_of, Visit visit);
  void clear() noexcept {
    single_.reset();
    rows_.clear();
    index_.clear();
  }

 private:
  TwoVarTerm* single() noexcept { return single_ ? &*single_ : nullptr; }
  const TwoVarTerm* single() const noexcept { return single_ ? &*single_ : nullptr; }
  // Builds the index when the store has rows enough; without the memory for it, the store goes on
  // without one (the index only speeds up the lookups).
  void rebuild_index() noexcept;
  // Enters a row just added to the map in the index, if there is one; without the memory for it,
  // the index is dropped.
  void index_row(std::uint32_t id, TwoVarTerm* row) noexcept;
  // Removes the row of `id`, if any.
  void erase(std::uint32_t id) noexcept;

  // The row of a one-row store; the map is empty while it is there.
  std::optional<TwoVarTerm> single_;
  Map rows_;
  // Row by id, kept while there are at least kIndexFrom rows; map nodes never move.
  std::unordered_map<std::uint32_t, TwoVarTerm*> index_;
};

// When `visit` throws, the visits before it stay done and a row inserted for the failed one is
// removed again.
template <class IdOf, class Visit>
void QuadraticRows::find_or_insert_ascending(std::size_t n, IdOf id_of, Visit visit) {
  if (single_ || rows_.size() < kIndexFrom || rows_.size() / 8 > n) {
    for (std::size_t k = 0; k < n; ++k) change_row(id_of(k), [&](TwoVarTerm& row) { visit(k, row); });
    return;
  }
  auto it = rows_.begin();
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t id = id_of(k);
    while (it != rows_.end() && it->first < id) ++it;
    const bool inserted = it == rows_.end() || it->first != id;
    if (inserted) {
      it = rows_.emplace_hint(it, id, TwoVarTerm{id, {}});
      if (!index_.empty()) index_row(id, &it->second);
    }
    try {
      visit(k, it->second);
    } catch (...) {
      if (inserted) erase(id);
      throw;
    }
  }
  if (index_.empty()) rebuild_index();
}

// Additions (`add`) that go past the last row's last column, or into a store of few rows, are placed
// at once. Others are written down as pending (row, column, bias) and placed when the store is
// next read or changed otherwise, or once there are many: sorted stably by row and column, so that
// the rows are met in order and the biases of one pair are added in the order they came. Every
// other access goes through that placement, so the pending state never shows. Readers may run in
// several threads at once (a shared lock on the expression): the placement of a const read is
// done under a lock of its own, and a reader that sees nothing pending (an acquire load) reads a
// finished store. A placement that runs out of memory keeps what it could not place pending
// (the store reads the same) and raises std::bad_alloc.

class Quadratic {
 public:
  using Rows = QuadraticRows;

  // Provided, so that a store made empty (`std::optional::emplace()`) is not zeroed first.
  Quadratic() noexcept {}
  Quadratic(const Quadratic& other) : adj_(other.rows()) {}
  Quadratic(Quadratic&& other) noexcept
      : adj_(std::move(other.adj_)),
        pending_(std::move(other.pending_)),
        has_pending_(other.has_pending_.load(std::memory_order_relaxed)) {
    other.has_pending_.store(false, std::memory_order_relaxed);
  }
  Quadratic& operator=(const Quadratic& other);
  Quadratic& operator=(Quadratic&& other) noexcept;

  const Rows& rows() const {
    settle();
    return adj_;
  }
  Rows& rows() {
    settle();
    return adj_;
  }
  // Whether no addition is pending, here or in a row; `settle()` places them.
  bool settled() const noexcept;
  void settle();
  // A pending addition always ends in a row: no placement is needed to tell.
  bool empty() const noexcept { return !has_pending_.load(std::memory_order_acquire) && adj_.empty(); }

  // The row of `id`, or a shared empty row.
  const Neighborhood& row(std::uint32_t id) const;
  // Appends the empty row of `id`, which must be above every row present.
  void push_back_empty(std::uint32_t id);

  // The bias of the pair in either order, or DEFAULT_BIAS.
  const double& at(std::uint32_t i, std::uint32_t j) const;
  const double& operator()(std::uint32_t i, std::uint32_t j) const { return at(i, j); }
  // The slot of the pair's bias; the row and column are created when missing.
  double& slot(std::uint32_t i, std::uint32_t j);

  // A zero bias changes nothing; an existing column stays even when it becomes zero.
  void add(std::uint32_t i, std::uint32_t j, double bias);
  // Adds every term of `other`; on failure nothing is changed.
  Quadratic& operator+=(const Quadratic& other);

  // A zero factor empties the store.
  Quadratic& operator*=(double factor);
  Quadratic operator-() const;
  // Flips the sign of every bias; fails only in the placement of pending additions, before any
  // change.
  void negate();
  // Room for `more` additions: an operator+= of as many terms, of a store with nothing pending,
  // then allocates nothing it cannot go without, and cannot fail.
  void make_room(std::size_t more) { reserve_pending(more); }
  // The count of stored columns, zero ones included.
  std::size_t num_columns() const;

  // Every column stored on either side reads the same on the other (absent reads 0.0).
  friend bool operator==(const Quadratic& a, const Quadratic& b);

  // Every bias is zero (NaN never is); true when empty.
  bool is_zero() const;
  // Removes zero columns; rows stay, also when emptied.
  void clean();

 private:
  struct Pending {
    std::uint32_t i;  // the smaller id
    std::uint32_t j;
    double bias;
  };

  // Makes room for `more` pending additions.
  void reserve_pending(std::size_t more);
  // Whether the pair (i <= j) goes after every pair present.
  bool past_end(std::uint32_t i, std::uint32_t j) const noexcept;
  // Adds to the pair (i <= j) in place.
  void place(std::uint32_t i, std::uint32_t j, double bias) {
    adj_.change_row(i, [&](TwoVarTerm& row) { row.neighborhood.add(j, bias); });
  }
  // Places the pending additions, if any.
  void settle() const {
    if (has_pending_.load(std::memory_order_acquire)) [[unlikely]] settle_shared();
  }
  void settle_shared() const;
  // The placement itself; the caller excludes every other access. On failure the additions not
  // placed stay pending.
  void place_pending() const;
  // Appends to the pending additions, which the caller has made room for.
  void hold(std::uint32_t i, std::uint32_t j, double bias) noexcept;
  // Places the pending additions once there are many; an addition held is made already, so a
  // placement without the memory for it leaves them pending, for the next read.
  void place_if_many() noexcept;

  mutable Rows adj_;
  mutable std::vector<Pending> pending_;
  mutable std::atomic<bool> has_pending_{false};
};

}  // namespace tessaro_core::term
