#include "core/solution/column_map.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "core/name_index.hpp"
#include "error/fault.hpp"

namespace tessaro_core::solution {

namespace {

// Lists up to this long are searched from the start: no index.
constexpr std::size_t kSearchedInOrder = 8;

// What the index reads: the name of the entry at a place.
auto names_of(const ColumnMap::Entries& entries) noexcept {
  return [&entries](std::size_t place) { return std::string_view(entries[place].first); };
}

}  // namespace

ColumnMap::ColumnMap(const ColumnMap& other) : entries_(other.entries_) {
  if (const NameIndex* index = other.index_.load(std::memory_order_acquire)) index_.store(new NameIndex(*index));
}

ColumnMap::ColumnMap(ColumnMap&& other) noexcept
    : entries_(std::move(other.entries_)), index_(other.index_.exchange(nullptr)) {
  other.entries_.clear();
}

ColumnMap& ColumnMap::operator=(const ColumnMap& other) {
  if (this != &other) *this = ColumnMap(other);
  return *this;
}

ColumnMap& ColumnMap::operator=(ColumnMap&& other) noexcept {
  if (this != &other) {
    entries_ = std::move(other.entries_);
    other.entries_.clear();
    delete index_.exchange(other.index_.exchange(nullptr));
  }
  return *this;
}

ColumnMap::~ColumnMap() { delete index_.load(); }

void ColumnMap::clear() noexcept {
  entries_.clear();
  delete index_.exchange(nullptr);
}

std::size_t ColumnMap::place_of(std::string_view name) const {
  if (entries_.size() <= kSearchedInOrder) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const value_type& e) { return e.first == name; });
    return static_cast<std::size_t>(it - entries_.begin());
  }
  return index().find(name, NameIndex::tag_of(name), names_of(entries_)).value_or(entries_.size());
}

const Column& ColumnMap::at(std::string_view name) const {
  const std::size_t place = place_of(name);
  TESSARO_CHECK(place != size(), "reading a column the solution does not have");
  return entries_[place].second;
}

const NameIndex& ColumnMap::index() const {
  if (const NameIndex* index = index_.load(std::memory_order_acquire)) return *index;
  auto made = std::make_unique<NameIndex>();
  made->reserve(entries_.size() + 1);
  for (std::size_t place = 0; place < entries_.size(); ++place) {
    made->insert(place, NameIndex::tag_of(entries_[place].first), names_of(entries_));
  }
  NameIndex* expected = nullptr;
  if (index_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *made.release();
  }
  return *expected;  // another reader's, made meanwhile from the same entries
}

std::pair<ColumnMap::iterator, bool> ColumnMap::try_emplace(std::string name, Column column) {
  if (entries_.size() <= kSearchedInOrder) {
    const std::size_t place = place_of(name);
    if (place != size()) return {begin() + static_cast<std::ptrdiff_t>(place), false};
    append_new(std::move(name), std::move(column));
    return {end() - 1, true};
  }
  // The name hashed once, for the search and for its slot.
  const std::uint32_t tag = NameIndex::tag_of(name);
  index();
  NameIndex& index = *index_.load(std::memory_order_relaxed);
  index.reserve_one();
  const std::size_t slot = index.slot(name, tag, names_of(entries_));
  if (const auto place = index.place_in(slot)) return {begin() + static_cast<std::ptrdiff_t>(*place), false};
  entries_.emplace_back(std::move(name), std::move(column));
  index.fill(slot, tag, entries_.size() - 1);
  return {end() - 1, true};
}

void ColumnMap::append_indexed(std::string&& name, Column&& column) {
  NameIndex* index = index_.load(std::memory_order_relaxed);
  TESSARO_CHECK(index != nullptr, "a column put in no index");
  const std::uint32_t tag = NameIndex::tag_of(name);
  entries_.emplace_back(std::move(name), std::move(column));
  index->insert(entries_.size() - 1, tag, names_of(entries_));
}

ColumnMap::iterator ColumnMap::erase(const_iterator at) {
  if (NameIndex* index = index_.load(std::memory_order_relaxed)) {
    index->erase(at->first, NameIndex::tag_of(at->first), static_cast<std::size_t>(at - entries_.cbegin()),
                 entries_.size(), names_of(entries_));
  }
  return entries_.erase(at);
}

std::vector<Column> ColumnMap::erase_marked(const std::vector<bool>& gone) {
  TESSARO_CHECK(gone.size() == entries_.size(), "erasing by marks of another number of entries");
  std::size_t to = 0;
  while (to < entries_.size() && !gone[to]) ++to;
  std::vector<Column> taken;
  if (to == entries_.size()) return taken;
  taken.reserve(static_cast<std::size_t>(std::count(gone.begin(), gone.end(), true)));
  // The index first: once it has its new places, nothing left can fail.
  if (NameIndex* index = index_.load(std::memory_order_relaxed)) {
    std::vector<std::uint32_t> moved_to(entries_.size());
    std::uint32_t place = 0;
    for (std::size_t from = 0; from < entries_.size(); ++from) {
      if (!gone[from]) moved_to[from] = ++place;
    }
    // A solution's columns have names of their own, so every name left keeps its slot and the
    // index asks no name again.
    index->move_places(moved_to, place, [](std::size_t) -> std::string_view {
      ::tessaro_error::raise_fault("a solution's columns share a name");
    });
  }
  for (std::size_t from = to; from < entries_.size(); ++from) {
    if (gone[from]) {
      taken.push_back(std::move(entries_[from].second));
    } else {
      entries_[to++] = std::move(entries_[from]);
    }
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(to), entries_.end());
  return taken;
}

void ColumnMap::check_invariants() const {
  std::unordered_set<std::string_view> names;
  const NameIndex* index = index_.load(std::memory_order_acquire);
  for (std::size_t place = 0; place < entries_.size(); ++place) {
    const std::string& name = entries_[place].first;
    TESSARO_CHECK(names.insert(name).second, "a name with two columns");
    TESSARO_CHECK(place_of(name) == place, "a column not found at its place");
    TESSARO_CHECK(index == nullptr || index->find(name, NameIndex::tag_of(name), names_of(entries_)) == place,
                  "a column its index does not find");
  }
  TESSARO_CHECK(index == nullptr || index->size() == entries_.size(), "an index of other entries than the list's");
}

}  // namespace tessaro_core::solution
