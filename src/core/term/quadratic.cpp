/*
 * Keeps biases of pairs of variable ids, in rows keyed by the smaller id with the larger ids as
 * columns. An addition goes straight into its row or waits in a buffer, which is sorted by row and
 * column before it is placed. Rows that arrive out of order form a tail behind the sorted ones,
 * found through a hash index once the store is large. Settling places the buffer, merges the tail,
 * then merges the rows' pending columns. A sum gets its memory in a first step that may fail, then
 * adds in one that may not.
 */
#include "core/term/quadratic.hpp"

#include <algorithm>
#include <memory>
#include <new>

#include "core/term/radix_sort.hpp"
#include "error/fault.hpp"
#include "util/undo.hpp"

namespace tessaro_core::term {
namespace {

const Neighborhood kEmptyRow{};

bool all_read_equal(const Quadratic& stored, const Quadratic& other) {
  for (const TwoVarTerm& row : stored.rows()) {
    for (const OneVarTerm& column : row.neighborhood.terms()) {
      if (!(other.at(row.idx, column.idx) == column.bias)) return false;
    }
  }
  return true;
}

bool by_row(const TwoVarTerm& a, const TwoVarTerm& b) noexcept { return a.idx < b.idx; }

}  // namespace

// ---- RowIndex ----

std::uint32_t RowIndex::find(std::uint32_t id) const noexcept {
  if (slots_.empty()) return kAbsent;
  const std::size_t mask = slots_.size() - 1;
  // Linear probing, which ends because at most half of the slots are filled. An empty slot's
  // position is kAbsent, so one return serves both the hit and the miss.
  for (std::size_t at = home(id);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.position == kAbsent || slot.id == id) return slot.position;
  }
}

void RowIndex::reserve(std::size_t count, const TwoVarTerm* rows, std::size_t n) {
  // Keeps at least two slots per row, in a power of two so that a mask wraps the probe. For 20
  // rows the size goes 16, 32, 64 and the shift 60, 59, 58: 64 less the size's base-2 logarithm.
  if (2 * count <= slots_.size()) return;
  std::size_t size = 16;
  unsigned shift = 60;
  while (size < 2 * count) {
    size *= 2;
    --shift;
  }
  // The new table is allocated before the old one is given up, so a failed allocation changes
  // nothing.
  std::vector<Slot>(size, Slot{0, kAbsent}).swap(slots_);
  shift_ = shift;
  rebuild(rows, n);
}

// Expects an active index with a free slot, and an id it does not hold: an id put in twice would
// keep answering with its first position.
void RowIndex::insert(std::uint32_t id, std::uint32_t position) noexcept {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = home(id);
  while (slots_[at].position != kAbsent) at = (at + 1) & mask;
  slots_[at] = Slot{id, position};
}

std::size_t RowIndex::size() const noexcept {
  return static_cast<std::size_t>(
      std::count_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.position != kAbsent; }));
}

void RowIndex::rebuild(const TwoVarTerm* rows, std::size_t n) noexcept {
  if (slots_.empty()) return;
  std::fill(slots_.begin(), slots_.end(), Slot{0, kAbsent});
  for (std::size_t k = 0; k < n; ++k) insert(rows[k].idx, static_cast<std::uint32_t>(k));
}

// ---- QuadraticRows ----

const TwoVarTerm* QuadraticRows::find(std::uint32_t id) const noexcept {
  if (single_) return single_->idx == id ? &*single_ : nullptr;
  if (rows_.empty()) return nullptr;
  // Rows mostly come in ascending order: the last one is tried first.
  if (rows_.back().idx == id) return &rows_.back();
  if (index_.active()) {
    const std::uint32_t at = index_.find(id);
    return at == RowIndex::kAbsent ? nullptr : &rows_[at];
  }
  for (const TwoVarTerm& row : rows_) {
    if (row.idx == id) return &row;
  }
  return nullptr;
}

// For a run of lookups with ascending ids: `cursor` keeps the place reached in the sorted rows,
// and the search resumes there. An id missing from the sorted part may still be in the tail, hence
// the fallback to find.
TwoVarTerm* QuadraticRows::find_ascending(std::size_t& cursor, std::uint32_t id) noexcept {
  if (single_) return find(id);
  TwoVarTerm* const rows = rows_.data();
  TwoVarTerm* at = deferral::gallop(rows + cursor, rows + sorted_, id, [](const TwoVarTerm& row) { return row.idx; });
  cursor = static_cast<std::size_t>(at - rows);
  if (at != rows + sorted_ && at->idx == id) return at;
  return sorted_ == rows_.size() ? nullptr : find(id);
}

void QuadraticRows::leave_single(std::size_t more) {
  std::vector<TwoVarTerm> rows;
  rows.reserve(std::max<std::size_t>(4, 1 + more));
  // Its columns are settled here, so that the list of rows with pending columns starts empty.
  single_->neighborhood.settle();
  rows.push_back(std::move(*single_));
  single_.reset();
  rows_ = std::move(rows);
  sorted_ = 1;
}

void QuadraticRows::reserve(std::size_t rows, std::size_t listed) {
  if (rows != 0) {
    if (single_) leave_single(rows);
    const std::size_t n = rows_.size();
    if (n + rows >= kIndexFrom) index_.reserve(n + rows, rows_.data(), n);
    rows_.reserve(n + rows);
  }
  if (!single_) unsettled_.reserve(unsettled_.size() + listed);
}

// Keeps the rule that a row with pending columns is listed: where the list cannot grow, the row is
// settled at once instead, which cannot fail.
void QuadraticRows::list_unsettled(TwoVarTerm& row) noexcept {
  try {
    unsettled_.push_back(row.idx);
  } catch (const std::bad_alloc&) {
    row.neighborhood.settle();
  }
}

// Expects an id that has no row yet; that is not checked here.
TwoVarTerm& QuadraticRows::insert_new(TwoVarTerm&& row) {
  // Inline only in a store that has no room made in its vector: room reserved for the rows of a
  // sum (and the index sized with it) is where they go, without an allocation, and every row in
  // the vector is in an active index.
  if (empty() && rows_.capacity() == 0 && !index_.active()) return single_.emplace(std::move(row));
  if (single_) leave_single(1);
  const std::size_t n = rows_.size();
  // Comes before the row is added: should it fail, the store still reads the same, and the
  // insertion into the index below then needs no memory.
  if (n + 1 >= kIndexFrom) index_.reserve(n + 1, rows_.data(), n);
  const std::uint32_t id = row.idx;
  rows_.push_back(std::move(row));  // on failure, `row` is as it was
  // The sorted part grows just while there is no tail. After rows 2, 5 and 9 it is 3; row 4 starts
  // a tail, and row 12 then joins it although its id is the highest.
  if (sorted_ == n && (n == 0 || rows_[n - 1].idx < id)) sorted_ = n + 1;
  if (index_.active()) index_.insert(id, static_cast<std::uint32_t>(n));
  // A pending row is found through the index as a sorted one is: the tail waits for `settle()`,
  // which sorts it once, however long it has grown.
  return rows_.back();
}

void QuadraticRows::add(std::uint32_t i, std::uint32_t j, double bias) {
  if (TwoVarTerm* row = find(i)) return add_to_row(*row, j, bias);
  TwoVarTerm fresh{i, {}};
  fresh.neighborhood.add(j, bias);  // inline: no allocation
  insert_new(std::move(fresh));
}

void QuadraticRows::merge_rows() noexcept {
  const std::size_t n = rows_.size();
  if (sorted_ == n) return;
  TwoVarTerm* rows = rows_.data();
  const std::size_t pending = n - sorted_;
  TwoVarTerm* tail = rows + sorted_;
  // The ids are distinct: the tail is put in order through a radix sort of (id, place) keys; the
  // rows are then moved, in id order, into a new vector, or without the memory for one along the
  // permutation's cycles and merged in place. Without the memory for the keys, all in place.
  struct Key {
    std::uint32_t id;
    std::uint32_t from;
  };
  const std::unique_ptr<Key[]> keys(new (std::nothrow) Key[pending]);
  if (!keys) {
    std::sort(tail, rows + n, by_row);
    std::inplace_merge(rows, tail, rows + n, by_row);
  } else {
    // For tail ids 7, 3, 5 the keys sort to (3,1), (5,2), (7,0): the second number is the place
    // the row comes from.
    for (std::size_t k = 0; k < pending; ++k) keys[k] = Key{tail[k].idx, static_cast<std::uint32_t>(k)};
    stable_sort_by_key(keys.get(), pending, [](const Key& key) { return key.id; });
    std::vector<TwoVarTerm> merged;
    try {
      merged.reserve(n);
    } catch (const std::bad_alloc&) {
    }
    // The capacity tells whether the reserve above succeeded; with it, the push_backs below cannot
    // reallocate, as this noexcept method requires.
    if (merged.capacity() >= n) {
      std::size_t a = 0;
      for (std::size_t k = 0; k < pending; ++k) {
        while (a < sorted_ && rows[a].idx < keys[k].id) merged.push_back(std::move(rows[a++]));
        merged.push_back(std::move(tail[keys[k].from]));
      }
      while (a < sorted_) merged.push_back(std::move(rows[a++]));
      rows_ = std::move(merged);
      rows = rows_.data();
    } else {
      // Walks each cycle of the permutation once, with one row set aside. With keys (3,1), (5,2),
      // (7,0), row 7 is held, 3 moves to place 0, 5 to place 1, and 7 goes into place 2. Setting
      // `from` to the place itself marks it done, so later starts skip it.
      for (std::size_t start = 0; start < pending; ++start) {
        if (keys[start].from == start) continue;
        TwoVarTerm held = std::move(tail[start]);
        std::size_t at = start;
        for (;;) {
          const std::size_t from = keys[at].from;
          keys[at].from = static_cast<std::uint32_t>(at);
          if (from == start) break;
          tail[at] = std::move(tail[from]);
          at = from;
        }
        tail[at] = std::move(held);
      }
      std::inplace_merge(rows, tail, rows + n, by_row);
    }
  }
  index_.rebuild(rows, n);
  sorted_ = n;
}

void QuadraticRows::settle() noexcept {
  if (single_) {
    single_->neighborhood.settle();
    return;
  }
  merge_rows();
  // The list holds ids, not positions, so the reordering above does not upset it; settling a row
  // listed twice does nothing the second time.
  for (const std::uint32_t id : unsettled_) find(id)->neighborhood.settle();
  unsettled_.clear();
}

void QuadraticRows::check_invariants() const {
  auto check_row = [](const TwoVarTerm& row) { row.neighborhood.check_invariants(row.idx); };
  if (single_) {
    TESSARO_CHECK(rows_.empty() && sorted_ == 0 && !index_.active() && unsettled_.empty(),
                  "a one-row quadratic store holds more than its row");
    check_row(*single_);
    return;
  }
  const std::size_t n = rows_.size();
  TESSARO_CHECK(sorted_ <= n, "the quadratic rows' sorted count exceeds the rows");
  for (std::size_t k = 1; k < sorted_; ++k) {
    TESSARO_CHECK(rows_[k - 1].idx < rows_[k].idx, "the sorted quadratic rows do not ascend strictly");
  }
  std::vector<std::uint32_t> ids;
  ids.reserve(n);
  for (const TwoVarTerm& row : rows_) ids.push_back(row.idx);
  std::sort(ids.begin(), ids.end());
  TESSARO_CHECK(std::adjacent_find(ids.begin(), ids.end()) == ids.end(), "a quadratic row is held twice");
  TESSARO_CHECK(n < kIndexFrom || index_.active(), "a quadratic store of many rows has no row index");
  if (index_.active()) {
    TESSARO_CHECK(index_.size() == n, "the row index holds another count of rows than the store");
    for (std::size_t k = 0; k < n; ++k) {
      TESSARO_CHECK(index_.find(rows_[k].idx) == k, "a quadratic row is missing from the row index");
    }
  }
  std::vector<std::uint32_t> listed(unsettled_);
  std::sort(listed.begin(), listed.end());
  for (const TwoVarTerm& row : rows_) {
    check_row(row);
    // Required in one direction: a listed row may have been settled since, but a pending row that
    // is not listed would be missed by settle().
    if (!row.neighborhood.settled()) {
      TESSARO_CHECK(std::binary_search(listed.begin(), listed.end(), row.idx),
                    "a quadratic row with pending columns is not listed for the settle");
    }
  }
}

void QuadraticRows::clear() noexcept {
  single_.reset();
  // The swap gives up the capacity as well, which insert_new needs to be 0 before it keeps a first
  // row inline.
  std::vector<TwoVarTerm>().swap(rows_);
  sorted_ = 0;
  index_.clear();
  std::vector<std::uint32_t>().swap(unsettled_);
}

// ---- Quadratic ----

const Neighborhood& Quadratic::row(std::uint32_t id) const {
  check_settled();
  const TwoVarTerm* found = rows_.find(id);
  return found != nullptr ? found->neighborhood : kEmptyRow;
}

void Quadratic::push_back_empty(std::uint32_t id) {
  settle();
  TESSARO_CHECK(rows_.empty() || (--rows_.end())->idx < id, "rows are appended in ascending order");
  rows_.insert_new(TwoVarTerm{id, {}});
}

const double& Quadratic::at(std::uint32_t i, std::uint32_t j) const {
  if (i > j) std::swap(i, j);
  check_settled();
  const TwoVarTerm* found = rows_.find(i);
  return found != nullptr ? found->neighborhood.at(j) : tessaro_types::DEFAULT_BIAS;
}

double& Quadratic::slot(std::uint32_t i, std::uint32_t j) {
  if (i > j) std::swap(i, j);
  // Held additions to this pair must be in the entry before the caller gets a reference and writes
  // through it.
  settle();
  if (TwoVarTerm* row = rows_.find(i)) return row->neighborhood.slot(j);
  TwoVarTerm fresh{i, {}};
  fresh.neighborhood.push_back_empty(j);  // inline: no allocation
  return rows_.insert_new(std::move(fresh)).neighborhood.terms().back().bias;
}

void Quadratic::add_placed(std::uint32_t i, std::uint32_t j, double bias) {
  // Once an addition is held, later ones that come here are held too, even if their row could take
  // them at once, so that biases of one pair are summed in the order they came.
  if (held_.empty() && rows_.takes_at_once(i)) return rows_.add(i, j, bias);
  if (held_.size() == held_.capacity()) held_.reserve(std::max<std::size_t>(64, 2 * held_.size()));
  held_.push_back(Held{i, j, bias});
  if (held_.size() < deferral::kHeldAtMost) return;
  // The addition is made (held): a placement without the memory for it leaves them held.
  try {
    place_held();
  } catch (const std::bad_alloc&) {
  }
}

void Quadratic::settle() {
  if (settled()) return;
  // Comes first, as it can add rows to the tail and pending columns, which the next line merges.
  place_held();
  rows_.settle();
#ifdef TESSARO_CHECK_STORES
  check_invariants();
#endif
}

void Quadratic::check_invariants() const {
  rows_.check_invariants();
  for (const Held& held : held_) {
    TESSARO_CHECK(held.i <= held.j && held.bias != 0.0, "a held quadratic addition is no pair of a bias");
  }
}

void Quadratic::place_held() {
  if (held_.empty()) return;
  // The row is in the high 32 bits and the column in the low: (2,5), (1,9), (2,3) become (1,9),
  // (2,3), (2,5). The stable sort keeps additions to one pair in arrival order.
  stable_sort_by_key(held_.data(), held_.size(), [](const Held& h) { return std::uint64_t{h.i} << 32 | h.j; });
  const std::size_t n = held_.size();
  std::size_t placed = 0;
  // Should an addition fail, each placed one is in the rows, each other one still held: the store
  // reads the same.
  tessaro_util::Undo keep_unplaced(
      [&] { held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(placed)); });
  std::size_t cursor = 0;
  for (std::size_t a = 0; a < n;) {
    const std::uint32_t i = held_[a].i;
    std::size_t b = a + 1;
    while (b < n && held_[b].i == i) ++b;
    if (TwoVarTerm* row = rows_.find_ascending(cursor, i)) {
      // Counted one at a time, as each is in the row once add_to_row returns; the additions of a
      // new row are counted together, after the whole row is inserted.
      for (; placed < b; ++placed) rows_.add_to_row(*row, held_[placed].j, held_[placed].bias);
    } else {
      TwoVarTerm fresh{i, {}};
      for (std::size_t k = a; k < b; ++k) fresh.neighborhood.add(held_[k].j, held_[k].bias);
      rows_.insert_new(std::move(fresh));
      placed = b;
    }
    a = b;
  }
  keep_unplaced.keep();
  std::vector<Held>().swap(held_);
}

// First half of a sum: does what can fail, and leaves the biases reading as before. Rows of
// `other` that are missing here are built and handed back; rows present just get room for the
// nonzero columns. A row whose biases are all zero is skipped, so it makes no row here.
std::vector<TwoVarTerm> Quadratic::prepare_sum(const Quadratic& other) {
  place_held();  // the sum goes straight into the rows, after what is held
  std::vector<TwoVarTerm> fresh;
  std::size_t touched = 0;
  const Rows& theirs = other.rows();
  for (const TwoVarTerm& row : theirs) {
    const auto& columns = row.neighborhood.terms();
    const auto count = static_cast<std::size_t>(
        std::count_if(columns.begin(), columns.end(), [](const OneVarTerm& c) { return c.bias != 0.0; }));
    if (count == 0) continue;
    if (TwoVarTerm* mine = rows_.find(row.idx)) {
      mine->neighborhood.make_room(count);
      ++touched;
      continue;
    }
    TwoVarTerm made{row.idx, {}};
    made.neighborhood.make_room(count);
    for (const OneVarTerm& column : columns) {
      if (column.bias != 0.0) made.neighborhood.add(column.idx, column.bias);
    }
    fresh.push_back(std::move(made));
  }
  rows_.reserve(fresh.size(), touched);
  return fresh;
}

// Second half of a sum. It is noexcept, so it relies on prepare_sum having run for the same
// `other`, with no change to either store since.
void Quadratic::add_prepared(const Quadratic& other, std::vector<TwoVarTerm>&& fresh) noexcept {
  // The rows present first: placing the new ones may move them.
  for (const TwoVarTerm& row : other.rows()) {
    TwoVarTerm* mine = nullptr;
    for (const OneVarTerm& column : row.neighborhood.terms()) {
      if (column.bias == 0.0) continue;
      if (mine == nullptr) {
        mine = rows_.find(row.idx);
        if (mine == nullptr) break;  // a new row
      }
      rows_.add_to_row(*mine, column.idx, column.bias);  // in the room `prepare_sum` made
    }
  }
  for (TwoVarTerm& row : fresh) rows_.insert_new(std::move(row));
}

const OneVarTerm* Quadratic::only_term(std::uint32_t& row) const {
  const Rows& all = rows();
  if (all.size() != 1) return nullptr;
  const auto& columns = all[0].neighborhood.terms();
  if (columns.size() != 1) return nullptr;
  row = all[0].idx;
  return &columns[0];
}

void Quadratic::make_room(const Quadratic& other) {
  // Cleared before the work, so that a failure in prepare_sum cannot leave an old preparation
  // marked as ready.
  prepared_for_ = nullptr;
  prepared_ = prepare_sum(other);
  prepared_for_ = &other;
}

Quadratic& Quadratic::operator+=(const Quadratic& other) {
  // add_prepared changes the rows while it reads `other`, so a store is added to itself through a
  // copy.
  if (this == &other) {
    Quadratic copy = other;
    return *this += copy;
  }
  // Uses what make_room prepared if it was for this very object, known by its address. A
  // preparation serves one sum: it is dropped below even when it was for another store.
  std::vector<TwoVarTerm> fresh = prepared_for_ == &other ? std::move(prepared_) : prepare_sum(other);
  prepared_for_ = nullptr;
  prepared_.clear();
  add_prepared(other, std::move(fresh));
  return *this;
}

Quadratic& Quadratic::operator*=(double factor) {
  settle();
  if (factor == 0.0) {
    rows_.clear();
    return *this;
  }
  // Only a NaN factor can meet a NaN bias; the plain loop is the one the compiler vectorises.
  const bool nan = std::isnan(factor);
  for (TwoVarTerm& row : rows_) {
    if (nan) [[unlikely]] {
      for (OneVarTerm& column : row.neighborhood.terms()) column.bias = product_keeping(column.bias, factor);
    } else {
      for (OneVarTerm& column : row.neighborhood.terms()) column.bias *= factor;
    }
  }
  return *this;
}

Quadratic Quadratic::operator-() const {
  Quadratic negated = *this;
  negated.negate();
  return negated;
}

void Quadratic::negate() {
  for (TwoVarTerm& row : rows()) {
    for (OneVarTerm& column : row.neighborhood.terms()) column.bias = -column.bias;
  }
}

std::size_t Quadratic::num_columns() const {
  std::size_t count = 0;
  for (const TwoVarTerm& row : rows()) count += row.neighborhood.size();
  return count;
}

// Two passes, since each looks up just the entries its first store holds. A stored zero equals an
// absent pair, and a store with a NaN differs even from itself.
bool operator==(const Quadratic& a, const Quadratic& b) { return all_read_equal(a, b) && all_read_equal(b, a); }

bool Quadratic::is_zero() const {
  const Rows& all = rows();
  return std::all_of(all.begin(), all.end(), [](const TwoVarTerm& row) { return row.neighborhood.is_zero(); });
}

void Quadratic::clean() {
  for (TwoVarTerm& row : rows()) {
    // A row that loses its last column stays as an empty row, so the positions, the index and the
    // sorted count remain right.
    row.neighborhood.terms().erase_if([](const OneVarTerm& t) { return t.bias == 0.0; });
  }
}

}  // namespace tessaro_core::term
