#include "core/solution/column_map.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_set>

#include "core/table_hash.hpp"
#include "error/fault.hpp"

namespace tessaro_core::solution {

namespace {

// Lists up to this long are searched from the start: no index.
constexpr std::size_t kSearchedInOrder = 8;

}  // namespace

// Open addressing with linear probing, keyed with the process's hash key (StringHash), so that no
// caller can choose names that crowd one run of slots.
struct ColumnMap::Index {
  static constexpr std::uint32_t kEmpty = 0;
  static constexpr std::uint32_t kErased = std::numeric_limits<std::uint32_t>::max();

  std::vector<std::uint32_t> slots;  // 1 + an entry's place, kEmpty or kErased; a power of two long
  std::size_t used = 0;              // the slots that are not empty: at most half of them

  explicit Index(const Entries& entries) { rebuild(entries); }

  // Every entry again, in slots for twice as many.
  void rebuild(const Entries& entries) {
    TESSARO_CHECK(entries.size() < kErased - 1, "more columns than an index holds");
    std::size_t length = 16;
    while (length < 2 * entries.size() + 2) length *= 2;
    slots.assign(length, kEmpty);
    used = 0;
    for (std::size_t place = 0; place < entries.size(); ++place) put(StringHash{}(entries[place].first), place);
  }

  // The slot of a name (of that hash) that has none.
  void put(std::size_t hash, std::size_t place) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = hash & mask;
    while (slots[at] != kEmpty && slots[at] != kErased) at = (at + 1) & mask;
    if (slots[at] == kEmpty) ++used;
    slots[at] = static_cast<std::uint32_t>(place + 1);
  }

  // The slot of the entry at `place`, which has one.
  std::uint32_t& slot_of(const Entries& entries, std::size_t place) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = StringHash{}(entries[place].first) & mask;
    for (std::size_t probes = 0; slots[at] != place + 1; ++probes, at = (at + 1) & mask) {
      TESSARO_CHECK(probes < slots.size(), "an entry its index does not hold");
    }
    return slots[at];
  }

  std::size_t find(const Entries& entries, std::string_view name, std::size_t hash) const {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t slot = slots[at];
      if (slot == kEmpty) return entries.size();
      if (slot != kErased && entries[slot - 1].first == name) return slot - 1;
    }
  }
};

ColumnMap::ColumnMap(const ColumnMap& other) : entries_(other.entries_) {
  if (const Index* index = other.index_.load(std::memory_order_acquire)) index_.store(new Index(*index));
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
  return index().find(entries_, name, StringHash{}(name));
}

const Column& ColumnMap::at(std::string_view name) const {
  const std::size_t place = place_of(name);
  TESSARO_CHECK(place != size(), "reading a column the solution does not have");
  return entries_[place].second;
}

const ColumnMap::Index& ColumnMap::index() const {
  if (const Index* index = index_.load(std::memory_order_acquire)) return *index;
  auto made = std::make_unique<Index>(entries_);
  Index* expected = nullptr;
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
  const std::size_t hash = StringHash{}(name);
  const std::size_t place = index().find(entries_, name, hash);
  if (place != size()) return {begin() + static_cast<std::ptrdiff_t>(place), false};
  append_indexed(std::move(name), std::move(column), hash);
  return {end() - 1, true};
}

void ColumnMap::append_indexed(std::string&& name, Column&& column, std::optional<std::size_t> hash) {
  Index* index = index_.load(std::memory_order_relaxed);
  TESSARO_CHECK(index != nullptr && entries_.size() < Index::kErased - 1, "a column put in no index or past its room");
  const std::size_t hashed = hash ? *hash : StringHash{}(name);
  entries_.emplace_back(std::move(name), std::move(column));
  if (2 * (index->used + 1) > index->slots.size()) {
    index->rebuild(entries_);
  } else {
    index->put(hashed, entries_.size() - 1);
  }
}

ColumnMap::iterator ColumnMap::erase(const_iterator at) {
  const auto place = static_cast<std::uint32_t>(at - entries_.cbegin());
  if (Index* index = index_.load(std::memory_order_relaxed)) {
    // The entry's slot is marked erased (lookups pass over it); the entries after it move up one:
    // a few found by their names, many by a walk of every slot.
    if (constexpr std::size_t kSlotsPerName = 32; (entries_.size() - 1 - place) * kSlotsPerName < index->slots.size()) {
      index->slot_of(entries_, place) = Index::kErased;
      for (std::size_t k = place + 1; k < entries_.size(); ++k) --index->slot_of(entries_, k);
    } else {
      for (std::uint32_t& slot : index->slots) {
        if (slot == Index::kEmpty || slot == Index::kErased) continue;
        if (slot - 1 == place) {
          slot = Index::kErased;
        } else if (slot - 1 > place) {
          --slot;
        }
      }
    }
  }
  return entries_.erase(at);
}

void ColumnMap::check_invariants() const {
  std::unordered_set<std::string_view> names;
  const Index* index = index_.load(std::memory_order_acquire);
  for (std::size_t place = 0; place < entries_.size(); ++place) {
    const std::string& name = entries_[place].first;
    TESSARO_CHECK(names.insert(name).second, "a name with two columns");
    TESSARO_CHECK(place_of(name) == place, "a column not found at its place");
    TESSARO_CHECK(index == nullptr || index->find(entries_, name, StringHash{}(name)) == place,
                  "a column its index does not find");
  }
  if (index != nullptr) {
    const auto live = std::count_if(index->slots.begin(), index->slots.end(), [](std::uint32_t slot) {
      return slot != Index::kEmpty && slot != Index::kErased;
    });
    TESSARO_CHECK(static_cast<std::size_t>(live) == entries_.size(), "an index of other entries than the list's");
    TESSARO_CHECK(2 * index->used <= index->slots.size(), "an index more than half full");
  }
}

}  // namespace tessaro_core::solution
