#include "core/term/quadratic.hpp"

#include <algorithm>
#include <mutex>

#include "core/term/radix_sort.hpp"
#include "error/fault.hpp"

namespace tessaro_core::term {
namespace {

const Neighborhood kEmptyRow{};

// Below this many rows an addition anywhere is placed at once.
constexpr std::size_t kPlaceBelowRows = 64;
// Pending additions are placed once there are this many.
constexpr std::size_t kPendingAtMost = std::size_t{1} << 16;

// The placements of const reads; they are rare (once after a run of additions), so one lock
// serves every store.
std::mutex& placement_lock() noexcept {
  static std::mutex lock;
  return lock;
}

bool all_read_equal(const Quadratic& stored, const Quadratic& other) {
  for (const TwoVarTerm& row : stored.rows()) {
    for (const OneVarTerm& column : row.neighborhood.terms()) {
      if (!(other.at(row.idx, column.idx) == column.bias)) return false;
    }
  }
  return true;
}

}  // namespace

const TwoVarTerm* QuadraticRows::find(std::uint32_t id) const noexcept {
  if (single_) return single_->idx == id ? &*single_ : nullptr;
  if (!index_.empty()) {
    auto found = index_.find(id);
    return found == index_.end() ? nullptr : found->second;
  }
  auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : &it->second;
}

std::pair<TwoVarTerm*, bool> QuadraticRows::find_or_insert_new(std::uint32_t id) {
  if (single_) {
    if (single_->idx == id) return {&*single_, false};
    // A second row: the first moves into the map (the node is made before the row is moved).
    rows_.emplace(single_->idx, std::move(*single_));
    single_.reset();
  } else if (rows_.empty()) {
    return {&single_.emplace(TwoVarTerm{id, {}}), true};
  }
  Map::iterator it;
  // Rows mostly come in ascending order: the last row is found, and a row past it appended,
  // without a search.
  if (!rows_.empty() && rows_.rbegin()->first == id) return {&rows_.rbegin()->second, false};
  if (rows_.empty() || rows_.rbegin()->first < id) {
    it = rows_.emplace_hint(rows_.end(), id, TwoVarTerm{id, {}});
  } else if (!index_.empty()) {
    auto found = index_.find(id);
    if (found != index_.end()) return {found->second, false};
    it = rows_.try_emplace(id, TwoVarTerm{id, {}}).first;
  } else {
    it = rows_.lower_bound(id);
    if (it != rows_.end() && it->first == id) return {&it->second, false};
    it = rows_.emplace_hint(it, id, TwoVarTerm{id, {}});
  }
  if (!index_.empty()) {
    index_row(id, &it->second);
  } else if (rows_.size() >= kIndexFrom) {
    rebuild_index();
  }
  return {&it->second, true};
}

void QuadraticRows::index_row(std::uint32_t id, TwoVarTerm* row) noexcept {
  try {
    index_.emplace(id, row);
  } catch (const std::bad_alloc&) {
    index_.clear();
  }
}

void QuadraticRows::rebuild_index() noexcept {
  index_.clear();
  if (rows_.size() < kIndexFrom) return;
  try {
    std::unordered_map<std::uint32_t, TwoVarTerm*> index;
    index.reserve(rows_.size() * 2);
    for (auto& [id, row] : rows_) index.emplace(id, &row);
    index_ = std::move(index);
  } catch (const std::bad_alloc&) {
  }
}

void QuadraticRows::erase(std::uint32_t id) noexcept {
  if (single_) {
    if (single_->idx == id) single_.reset();
    return;
  }
  if (!index_.empty()) index_.erase(id);
  rows_.erase(id);
}

Quadratic& Quadratic::operator=(const Quadratic& other) {
  if (this != &other) {
    adj_ = other.rows();
    pending_.clear();
    has_pending_.store(false, std::memory_order_relaxed);
  }
  return *this;
}

Quadratic& Quadratic::operator=(Quadratic&& other) noexcept {
  if (this != &other) {
    adj_ = std::move(other.adj_);
    pending_ = std::move(other.pending_);
    has_pending_.store(other.has_pending_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    other.has_pending_.store(false, std::memory_order_relaxed);
  }
  return *this;
}

bool Quadratic::settled() const noexcept {
  if (has_pending_.load(std::memory_order_relaxed)) return false;
  for (const TwoVarTerm& row : adj_) {
    if (!row.neighborhood.settled()) return false;
  }
  return true;
}

void Quadratic::settle() {
  if (has_pending_.load(std::memory_order_relaxed)) {
    place_pending();
    has_pending_.store(false, std::memory_order_relaxed);
  }
  for (TwoVarTerm& row : adj_) row.neighborhood.settle();
}

void Quadratic::settle_shared() const {
  const std::lock_guard<std::mutex> guard(placement_lock());
  if (!has_pending_.load(std::memory_order_relaxed)) return;  // placed by another reader meanwhile
  place_pending();
  has_pending_.store(false, std::memory_order_release);
}

void Quadratic::place_pending() const {
  // Stable: the biases of one pair keep their order; the rows are then met in ascending order.
  stable_sort_by_key(pending_.data(), pending_.size(),
                     [](const Pending& p) { return std::uint64_t{p.i} << 32 | p.j; });
  std::size_t placed = 0;
  try {
    adj_.find_or_insert_ascending(
        pending_.size(), [&](std::size_t k) { return pending_[k].i; },
        [&](std::size_t k, TwoVarTerm& row) {
          row.neighborhood.add(pending_[k].j, pending_[k].bias);
          placed = k + 1;
        });
  } catch (...) {
    // Each placed addition is in the rows, each other one still pending: the store reads the same.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(placed));
    throw;
  }
  std::vector<Pending>().swap(pending_);
}

void Quadratic::hold(std::uint32_t i, std::uint32_t j, double bias) noexcept {
  pending_.push_back(Pending{i, j, bias});
  has_pending_.store(true, std::memory_order_relaxed);
}

void Quadratic::place_if_many() noexcept {
  if (pending_.size() < kPendingAtMost) return;
  try {
    place_pending();
    has_pending_.store(false, std::memory_order_relaxed);
  } catch (const std::bad_alloc&) {
  }
}

const Neighborhood& Quadratic::row(std::uint32_t id) const {
  settle();
  const TwoVarTerm* found = adj_.find(id);
  return found != nullptr ? found->neighborhood : kEmptyRow;
}

void Quadratic::push_back_empty(std::uint32_t id) {
  settle();
  TESSARO_CHECK(adj_.empty() || (--adj_.end())->idx < id, "rows are appended in ascending order");
  adj_.find_or_insert(id);
}

const double& Quadratic::at(std::uint32_t i, std::uint32_t j) const {
  if (i > j) std::swap(i, j);
  settle();
  const TwoVarTerm* found = adj_.find(i);
  return found != nullptr ? found->neighborhood.at(j) : tessaro_types::DEFAULT_BIAS;
}

double& Quadratic::slot(std::uint32_t i, std::uint32_t j) {
  if (i > j) std::swap(i, j);
  settle();
  double* slot = nullptr;
  adj_.change_row(i, [&](TwoVarTerm& row) { slot = &row.neighborhood.slot(j); });
  return *slot;
}

void Quadratic::add(std::uint32_t i, std::uint32_t j, double bias) {
  if (bias == 0.0) return;
  if (i > j) std::swap(i, j);
  if (!has_pending_.load(std::memory_order_relaxed)) {
    // Past the last row's last column (what ascending pairs do), or few rows: in place (a new
    // column holds the sum a new slot of 0.0 would).
    if (adj_.size() < kPlaceBelowRows || past_end(i, j)) return place(i, j, bias);
  }
  reserve_pending(1);
  hold(i, j, bias);
  place_if_many();
}

void Quadratic::reserve_pending(std::size_t more) {
  if (pending_.capacity() - pending_.size() < more) pending_.reserve(std::max(pending_.size() + more, 2 * pending_.capacity()));
}

bool Quadratic::past_end(std::uint32_t i, std::uint32_t j) const noexcept {
  if (adj_.empty()) return true;
  const TwoVarTerm& last = *--adj_.end();
  return last.idx < i || (last.idx == i && (last.neighborhood.empty() || last.neighborhood.terms().back().idx <= j));
}

Quadratic& Quadratic::operator+=(const Quadratic& other) {
  if (this == &other) {
    Quadratic copy = other;
    return *this += copy;
  }
  // Every addition is held first (the room for them made before any), then placed as one: a
  // placement without the memory for it leaves them pending, and the store reads as the sum.
  const Rows& theirs = other.rows();
  std::size_t count = 0;
  const OneVarTerm* first = nullptr;
  std::uint32_t first_row = 0;
  for (const TwoVarTerm& row : theirs) {
    for (const OneVarTerm& column : row.neighborhood.terms()) {
      if (column.bias == 0.0) continue;
      if (first == nullptr) {
        first = &column;
        first_row = row.idx;
      }
      ++count;
    }
  }
  if (count == 0) return *this;
  const bool at_once = !has_pending_.load(std::memory_order_relaxed) &&
                       (adj_.size() < kPlaceBelowRows || past_end(first_row, first->idx));
  reserve_pending(count);
  for (const TwoVarTerm& row : theirs) {
    for (const OneVarTerm& column : row.neighborhood.terms()) {
      if (column.bias != 0.0) hold(row.idx, column.idx, column.bias);
    }
  }
  if (!at_once) {
    place_if_many();
    return *this;
  }
  try {
    place_pending();
    has_pending_.store(false, std::memory_order_relaxed);
  } catch (const std::bad_alloc&) {
  }
  return *this;
}

Quadratic& Quadratic::operator*=(double factor) {
  settle();
  if (factor == 0.0) {
    adj_.clear();
    return *this;
  }
  // Only a NaN factor can meet a NaN bias; the plain loop is the one the compiler vectorises.
  const bool nan = std::isnan(factor);
  for (TwoVarTerm& row : adj_) {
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

bool operator==(const Quadratic& a, const Quadratic& b) { return all_read_equal(a, b) && all_read_equal(b, a); }

bool Quadratic::is_zero() const {
  const Rows& all = rows();
  return std::all_of(all.begin(), all.end(), [](const TwoVarTerm& row) { return row.neighborhood.is_zero(); });
}

void Quadratic::clean() {
  for (TwoVarTerm& row : rows()) {
    row.neighborhood.terms().erase_if([](const OneVarTerm& t) { return t.bias == 0.0; });
  }
}

}  // namespace tessaro_core::term
