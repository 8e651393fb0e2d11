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

bool all_read_equal(const Quadratic& stored, const Quadratic& other) noexcept {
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

TwoVarTerm& QuadraticRows::find_or_insert(std::uint32_t id) {
  if (single_) {
    if (single_->idx == id) return *single_;
    // A second row: the first moves into the map.
    rows_.emplace(single_->idx, std::move(*single_));
    single_.reset();
  } else if (rows_.empty()) {
    return single_.emplace(TwoVarTerm{id, {}});
  }
  Map::iterator it;
  // Rows mostly come in ascending order: the last row is found, and a row past it appended,
  // without a search.
  if (!rows_.empty() && rows_.rbegin()->first == id) return rows_.rbegin()->second;
  if (rows_.empty() || rows_.rbegin()->first < id) {
    it = rows_.emplace_hint(rows_.end(), id, TwoVarTerm{id, {}});
  } else if (!index_.empty()) {
    auto found = index_.find(id);
    if (found != index_.end()) return *found->second;
    it = rows_.try_emplace(id, TwoVarTerm{id, {}}).first;
  } else {
    it = rows_.lower_bound(id);
    if (it != rows_.end() && it->first == id) return it->second;
    it = rows_.emplace_hint(it, id, TwoVarTerm{id, {}});
  }
  if (!index_.empty()) {
    index_.emplace(id, &it->second);
  } else if (rows_.size() >= kIndexFrom) {
    rebuild_index();
  }
  return it->second;
}

void QuadraticRows::rebuild_index() {
  index_.clear();
  if (rows_.size() < kIndexFrom) return;
  index_.reserve(rows_.size() * 2);
  for (auto& [id, row] : rows_) index_.emplace(id, &row);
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

void Quadratic::settle_shared() const noexcept {
  const std::lock_guard<std::mutex> guard(placement_lock());
  if (!has_pending_.load(std::memory_order_relaxed)) return;  // placed by another reader meanwhile
  place_pending();
  has_pending_.store(false, std::memory_order_release);
}

void Quadratic::place_pending() const {
  // Stable: the biases of one pair keep their order; the rows are then met in ascending order.
  stable_sort_by_key(pending_.data(), pending_.size(),
                     [](const Pending& p) { return std::uint64_t{p.i} << 32 | p.j; });
  adj_.find_or_insert_ascending(
      pending_.size(), [&](std::size_t k) { return pending_[k].i; },
      [&](std::size_t k, TwoVarTerm& row) { row.neighborhood.add(pending_[k].j, pending_[k].bias); });
  std::vector<Pending>().swap(pending_);
}

const Neighborhood& Quadratic::row(std::uint32_t id) const noexcept {
  settle();
  const TwoVarTerm* found = adj_.find(id);
  return found != nullptr ? found->neighborhood : kEmptyRow;
}

Neighborhood& Quadratic::row_slot(std::uint32_t id) { return adj_.find_or_insert(id).neighborhood; }

void Quadratic::push_back_empty(std::uint32_t id) {
  settle();
  TESSARO_CHECK(adj_.empty() || (--adj_.end())->idx < id, "rows are appended in ascending order");
  adj_.find_or_insert(id);
}

const double& Quadratic::at(std::uint32_t i, std::uint32_t j) const noexcept {
  if (i > j) std::swap(i, j);
  settle();
  const TwoVarTerm* found = adj_.find(i);
  return found != nullptr ? found->neighborhood.at(j) : tessaro_types::DEFAULT_BIAS;
}

double& Quadratic::slot(std::uint32_t i, std::uint32_t j) {
  if (i > j) std::swap(i, j);
  settle();
  return row_slot(i).slot(j);
}

void Quadratic::add(std::uint32_t i, std::uint32_t j, double bias) {
  if (bias == 0.0) return;
  if (i > j) std::swap(i, j);
  if (!has_pending_.load(std::memory_order_relaxed)) {
    // Past the last row's last column (what ascending pairs do), or few rows: in place.
    if (adj_.size() < kPlaceBelowRows) return place(i, j, bias);
    const TwoVarTerm& last = *--adj_.end();
    if (last.idx < i || (last.idx == i && (last.neighborhood.empty() || last.neighborhood.terms().back().idx <= j))) {
      return place(i, j, bias);  // a new column holds the sum a new slot of 0.0 would
    }
  }
  pending_.push_back(Pending{i, j, bias});
  has_pending_.store(true, std::memory_order_relaxed);
  if (pending_.size() >= kPendingAtMost) {
    place_pending();
    has_pending_.store(false, std::memory_order_relaxed);
  }
}

Quadratic& Quadratic::operator+=(const Quadratic& other) {
  if (this == &other) {
    Quadratic copy = other;
    return *this += copy;
  }
  for (const TwoVarTerm& row : other.rows()) {
    for (const OneVarTerm& column : row.neighborhood.terms()) add(row.idx, column.idx, column.bias);
  }
  return *this;
}

Quadratic& Quadratic::operator*=(double factor) {
  settle();
  if (factor == 0.0) {
    adj_.clear();
    return *this;
  }
  for (TwoVarTerm& row : adj_) {
    for (OneVarTerm& column : row.neighborhood.terms()) column.bias *= factor;
  }
  return *this;
}

Quadratic Quadratic::operator-() const {
  Quadratic negated = *this;
  for (TwoVarTerm& row : negated.adj_) {
    for (OneVarTerm& column : row.neighborhood.terms()) column.bias = -column.bias;
  }
  return negated;
}

bool operator==(const Quadratic& a, const Quadratic& b) noexcept { return all_read_equal(a, b) && all_read_equal(b, a); }

bool Quadratic::is_zero() const noexcept {
  const Rows& all = rows();
  return std::all_of(all.begin(), all.end(), [](const TwoVarTerm& row) { return row.neighborhood.is_zero(); });
}

void Quadratic::clean() {
  for (TwoVarTerm& row : rows()) {
    row.neighborhood.terms().erase_if([](const OneVarTerm& t) { return t.bias == 0.0; });
  }
}

}  // namespace tessaro_core::term
