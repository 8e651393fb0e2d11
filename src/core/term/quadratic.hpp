// Quadratic terms: rows by the smaller id, columns by the larger, both ascending.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "core/term/linear.hpp"

namespace tessaro_core::term {

struct TwoVarTerm {
  std::uint32_t idx;
  Neighborhood neighborhood;
};

// Row id -> position in a store's row vector: open addressing with linear probing, at most half
// full, rebuilt in place when the rows move.
class RowIndex {
 public:
  static constexpr std::uint32_t kAbsent = 0xffffffffu;

  bool active() const noexcept { return !slots_.empty(); }
  // The position of `id`, or kAbsent.
  std::uint32_t find(std::uint32_t id) const noexcept;
  // Room for `count` rows; when it grows, the index is made again from `rows[0, n)`. On failure
  // nothing is changed.
  void reserve(std::size_t count, const TwoVarTerm* rows, std::size_t n);
  // Enters a row; the room for it was made.
  void insert(std::uint32_t id, std::uint32_t position) noexcept;
  // Enters `rows[0, n)` again, in the room there is.
  void rebuild(const TwoVarTerm* rows, std::size_t n) noexcept;
  void clear() noexcept { std::vector<Slot>().swap(slots_); }
  // The count of rows entered.
  std::size_t size() const noexcept;

 private:
  struct Slot {
    std::uint32_t id;
    std::uint32_t position;  // kAbsent in a free slot
  };
  std::size_t home(std::uint32_t id) const noexcept {
    return static_cast<std::size_t>((std::uint64_t{id} * 0x9e3779b97f4a7c15u) >> shift_);
  }

  std::vector<Slot> slots_;  // a power of two in size, or empty
  unsigned shift_ = 64;
};

// The rows of a quadratic store, ascending by id once settled. A store of one row (what a product
// of two variables makes) keeps it inline, with no allocation of its own. Otherwise the rows lie in
// one vector: a sorted prefix, and a new row that does not go past the last one joins the pending
// tail (core/term/deferred.hpp). Rows, settled or pending, are found through the index (from
// kIndexFrom rows; fewer are scanned), never by a search of the prefix: the tail is not merged as
// it grows, only when the rows are settled, in one radix sort and merge. A row's columns defer their own additions: the ids of the rows whose columns may have
// a pending tail are listed, so that settling visits them alone.
class QuadraticRows {
  // Below this many rows, a lookup scans them: a scan of a few rows costs less than a hash probe.
  static constexpr std::size_t kIndexFrom = 16;

  // A pointer along the rows, as a class (so that `--rows.end()` is valid).
  template <class Row>
  class Iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = TwoVarTerm;
    using difference_type = std::ptrdiff_t;
    using pointer = Row*;
    using reference = Row&;

    Iterator() = default;
    explicit Iterator(Row* at) : at_(at) {}
    reference operator*() const { return *at_; }
    pointer operator->() const { return at_; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) { return Iterator(at_++); }
    Iterator& operator--() {
      --at_;
      return *this;
    }
    Iterator operator--(int) { return Iterator(at_--); }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    Row* at_ = nullptr;
  };

 public:
  using iterator = Iterator<TwoVarTerm>;
  using const_iterator = Iterator<const TwoVarTerm>;

  QuadraticRows() = default;
  QuadraticRows(const QuadraticRows& other) = default;
  QuadraticRows(QuadraticRows&& other) noexcept
      : single_(std::move(other.single_)),
        rows_(std::move(other.rows_)),
        sorted_(other.sorted_),
        index_(std::move(other.index_)),
        unsettled_(std::move(other.unsettled_)) {
    other.clear();
  }
  // On failure nothing is changed.
  QuadraticRows& operator=(const QuadraticRows& other) {
    if (this != &other) *this = QuadraticRows(other);
    return *this;
  }
  QuadraticRows& operator=(QuadraticRows&& other) noexcept {
    if (this != &other) {
      single_ = std::move(other.single_);
      rows_ = std::move(other.rows_);
      sorted_ = other.sorted_;
      index_ = std::move(other.index_);
      unsettled_ = std::move(other.unsettled_);
      other.clear();
    }
    return *this;
  }

  // In id order once settled; in the order of the vector otherwise.
  iterator begin() noexcept { return iterator(first()); }
  iterator end() noexcept { return iterator(first() + size()); }
  const_iterator begin() const noexcept { return const_iterator(first()); }
  const_iterator end() const noexcept { return const_iterator(first() + size()); }
  std::size_t size() const noexcept { return single_ ? 1 : rows_.size(); }
  bool empty() const noexcept { return !single_ && rows_.empty(); }
  const TwoVarTerm& operator[](std::size_t position) const noexcept { return first()[position]; }

  // The row of `id`, settled or pending, or null.
  const TwoVarTerm* find(std::uint32_t id) const noexcept;
  TwoVarTerm* find(std::uint32_t id) noexcept {
    return const_cast<TwoVarTerm*>(static_cast<const QuadraticRows&>(*this).find(id));
  }

  // The same, for ids met in ascending order: the sorted rows are searched from `cursor` on (a
  // walk along them), the pending ones through the index.
  TwoVarTerm* find_ascending(std::size_t& cursor, std::uint32_t id) noexcept;

  bool settled() const noexcept {
    return single_ ? single_->neighborhood.settled() : sorted_ == rows_.size() && unsettled_.empty();
  }
  // Places the pending rows and every row's pending columns; never fails.
  void settle() noexcept;

  // Whether an addition to row `id` goes in at once: into the last row, past it, or into a store
  // of few rows, where a lookup costs little.
  bool takes_at_once(std::uint32_t id) const noexcept {
    const std::size_t n = size();
    if (n < deferral::kPlaceBelowRows) return true;
    const std::uint32_t last = first()[n - 1].idx;
    return last == id || (last < id && sorted_ == n);
  }
  // Adds `bias` to the pair (i <= j), as the row's `Neighborhood::add`. On failure nothing is
  // changed.
  void add(std::uint32_t i, std::uint32_t j, double bias);
  // `add` in its most common case, terms met row by row in order: `i` is the last row's id and `j`
  // comes past its columns, which are settled. False, with nothing changed, otherwise.
  bool append(std::uint32_t i, std::uint32_t j, double bias) {
    TwoVarTerm* last = single_ ? &*single_ : rows_.empty() ? nullptr : &rows_.back();
    return last != nullptr && last->idx == i && last->neighborhood.append(j, bias);
  }
  // Adds `row`, whose id is absent, and gives where it now is. On failure nothing is changed.
  TwoVarTerm& insert_new(TwoVarTerm&& row);
  // The row of `id`, inserted empty when missing.
  TwoVarTerm& find_or_insert(std::uint32_t id) {
    TwoVarTerm* row = find(id);
    return row != nullptr ? *row : insert_new(TwoVarTerm{id, {}});
  }
  // Adds `bias` to column `j` of `row`, a row of this store, as `Neighborhood::add`; a row whose
  // columns come to hold a pending tail is listed for the settle. On failure nothing is changed.
  void add_to_row(TwoVarTerm& row, std::uint32_t j, double bias) {
    const bool was_settled = row.neighborhood.settled();
    row.neighborhood.add(j, bias);
    if (was_settled && !single_ && !row.neighborhood.settled()) [[unlikely]] list_unsettled(row);
  }
  // Room for `rows` new rows and `listed` rows whose columns come to hold a pending tail: as many
  // `insert_new` and `add_to_row` to rows present (in the room their columns have) then allocate
  // nothing. Changes nothing that is read.
  void reserve(std::size_t rows, std::size_t listed);
  void clear() noexcept;

  // A fault unless the rows are whole: a one-row store holds nothing else; the sorted rows
  // ascend strictly and every id is once among all rows; from kIndexFrom rows the index is active,
  // and an active index finds every row at its place and holds nothing more; each row's columns
  // are whole, none below the row's id, and a row whose columns hold a pending tail is listed.
  void check_invariants() const;

 private:
  TwoVarTerm* first() noexcept { return single_ ? &*single_ : rows_.data(); }
  const TwoVarTerm* first() const noexcept { return single_ ? &*single_ : rows_.data(); }
  // Moves the inline row of a one-row store into the vector, with room for `more` rows after it.
  void leave_single(std::size_t more);
  // Sorts the pending rows into the sorted ones.
  void merge_rows() noexcept;
  // Lists `row` as one whose columns hold a pending tail; without the memory for that, settles
  // them instead.
  void list_unsettled(TwoVarTerm& row) noexcept;

  // The row of a one-row store; the vector is empty while it is there.
  std::optional<TwoVarTerm> single_;
  std::vector<TwoVarTerm> rows_;
  // The count of sorted rows at the front of `rows_`.
  std::size_t sorted_ = 0;
  RowIndex index_;
  // The ids of the rows whose columns may have a pending tail (in a store of many rows).
  std::vector<std::uint32_t> unsettled_;
};

// A store of quadratic terms. An addition to the last row, past it, or into a store of few rows
// goes straight into its row; others are held and placed together (see `held_`). `settle()`
// places everything pending: held additions, rows and columns; every const read requires a settled
// store (a fault otherwise). Copies and moves take pending state as it is.
class Quadratic {
 public:
  using Rows = QuadraticRows;

  // Provided, so that a store made empty (`std::optional::emplace()`) is not zeroed first.
  Quadratic() noexcept {}
  Quadratic(const Quadratic& other) : rows_(other.rows_), held_(other.held_) {}
  Quadratic(Quadratic&& other) noexcept = default;
  Quadratic& operator=(const Quadratic& other) {
    if (this != &other) *this = Quadratic(other);
    return *this;
  }
  Quadratic& operator=(Quadratic&& other) noexcept = default;

  // Places every pending addition. On failure (std::bad_alloc) what was not placed stays
  // pending: the store reads the same.
  void settle();
  bool settled() const noexcept { return held_.empty() && rows_.settled(); }

  const Rows& rows() const {
    check_settled();
    return rows_;
  }
  Rows& rows() {
    settle();
    return rows_;
  }
  // A pending addition always ends in a row: no placement is needed to tell.
  bool empty() const noexcept { return held_.empty() && rows_.empty(); }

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
  void add(std::uint32_t i, std::uint32_t j, double bias) {
    if (bias == 0.0) return;
    if (i > j) std::swap(i, j);
    if (held_.empty() && rows_.append(i, j, bias)) [[likely]] return;
    add_placed(i, j, bias);
  }
  // Adds every term of `other`; on failure nothing is changed.
  Quadratic& operator+=(const Quadratic& other);
  // The one column of a settled store of one row and one column (what a product of two variables
  // makes), or null.
  const OneVarTerm* only_term(std::uint32_t& row) const;
  // Makes everything `+= other` allocates, without changing what the store reads: a `+= other`
  // that follows with no change of either store between then cannot fail.
  void make_room(const Quadratic& other);

  // A zero factor empties the store.
  Quadratic& operator*=(double factor);
  Quadratic operator-() const;
  // Flips the sign of every bias.
  void negate();
  // The count of stored columns, zero ones included.
  std::size_t num_columns() const;

  // Every column stored on either side reads the same on the other (absent reads 0.0).
  friend bool operator==(const Quadratic& a, const Quadratic& b);

  // A fault unless the store is whole: its rows (`QuadraticRows::check_invariants`), and each held
  // addition a pair (i <= j) of a bias that is not zero. Run after every settle that placed
  // anything in builds with TESSARO_CHECK_STORES.
  void check_invariants() const;

  // Every bias is zero (NaN never is); true when empty.
  bool is_zero() const;
  // Removes zero columns; rows stay, also when emptied.
  void clean();

 private:
  void check_settled() const {
    if (!settled()) [[unlikely]] deferral::read_unsettled();
  }
  // `add` past its common case: the pair (i <= j) with a bias that is not zero.
  void add_placed(std::uint32_t i, std::uint32_t j, double bias);
  // Places the held additions: sorted stably by row and column, so that the rows are met in
  // ascending order and the biases of one pair are added in the order they came. On failure, the
  // additions placed leave the list and the others stay held.
  void place_held();
  // The new rows of a `+= other`, built, and room made in the rows present; nothing read changes.
  std::vector<TwoVarTerm> prepare_sum(const Quadratic& other);
  // Places `other` with the rows `prepare_sum(other)` gave; cannot fail.
  void add_prepared(const Quadratic& other, std::vector<TwoVarTerm>&& fresh) noexcept;

  struct Held {
    std::uint32_t i;  // the smaller id
    std::uint32_t j;
    double bias;
  };

  Rows rows_;
  // Additions to a store of many rows that go neither into its last row nor past it, held as they
  // came: placed together, in row order, they visit each row once instead of a row anywhere for
  // each.
  std::vector<Held> held_;
  // What `make_room(*prepared_for_)` built for the `+=` that follows; never read otherwise.
  std::vector<TwoVarTerm> prepared_;
  const Quadratic* prepared_for_ = nullptr;
};

}  // namespace tessaro_core::term
