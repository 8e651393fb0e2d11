/*
 * Keeps named columns in one vector, where a place is the number that the marks, the tree of live
 * places and the name index share. A lookup goes through place_of, which scans a short list and
 * asks the index for a longer one, making it on the first such call; several readers may do so at
 * once. Changes take no lock, so the caller keeps readers out while one runs. Adding and erasing
 * update entries, marks, tree and index in step, and compact is where places are renumbered.
 */
#include "core/solution/column_map.hpp"

#include <algorithm>
#include <bit>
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
  // Reads the list by reference at each call, so it sees entries added later but must not outlive
  // the list.
  return [&entries](std::size_t place) { return std::string_view(entries[place].first); };
}

}  // namespace

ColumnMap::ColumnMap(const ColumnMap& other)
    : entries_(other.entries_), gone_(other.gone_), live_(other.live_), dead_(other.dead_) {
  // Entries and marks are copied place for place, so the places in a copied index hold for the new
  // list.
  if (const NameIndex* index = other.index_.load(std::memory_order_acquire)) index_.store(new NameIndex(*index));
}

ColumnMap::ColumnMap(ColumnMap&& other) noexcept
    : entries_(std::move(other.entries_)),
      gone_(std::move(other.gone_)),
      live_(std::move(other.live_)),
      dead_(std::exchange(other.dead_, 0)),
      index_(other.index_.exchange(nullptr)) {
  // The source is left a valid empty map: dead_ went to 0 with its entries, else size() would wrap
  // below zero.
  other.entries_.clear();
  other.gone_.clear();
  other.live_.clear();
}

ColumnMap& ColumnMap::operator=(const ColumnMap& other) {
  // The copy is complete before anything here changes, so a copy that throws leaves this map as it
  // was.
  if (this != &other) *this = ColumnMap(other);
  return *this;
}

ColumnMap& ColumnMap::operator=(ColumnMap&& other) noexcept {
  if (this != &other) {
    entries_ = std::move(other.entries_);
    gone_ = std::move(other.gone_);
    live_ = std::move(other.live_);
    dead_ = std::exchange(other.dead_, 0);
    other.entries_.clear();
    other.gone_.clear();
    other.live_.clear();
    // The inner exchange takes the source's index, the outer one installs it and hands back the
    // old one to delete; either may be null.
    delete index_.exchange(other.index_.exchange(nullptr));
  }
  return *this;
}

ColumnMap::~ColumnMap() { delete index_.load(); }

void ColumnMap::clear() noexcept {
  entries_.clear();
  gone_.clear();
  live_.clear();
  dead_ = 0;
  delete index_.exchange(nullptr);
}

const ColumnMap::value_type& ColumnMap::at_position(std::size_t j) const {
  TESSARO_CHECK(j < size(), "column position beyond the solution");
  // Without marks position and place are the same, and the tree may be empty.
  if (dead_ == 0) return entries_[j];
  // The Fenwick descent: the largest prefix of places with at most j live ones ends before the place.
  std::size_t place = 0;
  std::size_t left = j;
  for (std::size_t step = std::bit_floor(live_.size()); step != 0; step >>= 1) {
    // With four places and place 1 gone, live_ is 1, 1, 1, 3. For j = 1, step 4 is refused (3 >
    // 1), step 2 is taken (1 <= 1, left 0), step 1 is refused (1 > 0): place 2. Equality must
    // advance, or the descent could stop on a marked place.
    if (place + step <= live_.size() && live_[place + step - 1] <= left) {
      place += step;
      left -= live_[place - 1];
    }
  }
  return entries_[place];
}

std::size_t ColumnMap::place_of(std::string_view name) const {
  if (entries_.size() <= kSearchedInOrder) {
    for (std::size_t place = 0; place < entries_.size(); ++place) {
      // An erased entry keeps its place with an empty name, so without the test of the mark a
      // search for an empty name could find it.
      if (entries_[place].first == name && (dead_ == 0 || gone_[place] == 0)) return place;
    }
    return entries_.size();
  }
  return index().find(name, NameIndex::tag_of(name), names_of(entries_)).value_or(entries_.size());
}

const Column& ColumnMap::at(std::string_view name) const {
  const std::size_t place = place_of(name);
  TESSARO_CHECK(place != places(), "reading a column the solution does not have");
  return entries_[place].second;
}

const NameIndex& ColumnMap::index() const {
  if (const NameIndex* index = index_.load(std::memory_order_acquire)) return *index;
  auto made = std::make_unique<NameIndex>();
  made->reserve(entries_.size() + 1);
  for (std::size_t place = 0; place < entries_.size(); ++place) {
    // Marked places stay out: their names are emptied, and several would collide as one name.
    if (dead_ == 0 || gone_[place] == 0) made->insert(place, NameIndex::tag_of(entries_[place].first), names_of(entries_));
  }
  NameIndex* expected = nullptr;
  // Publishes the index only once it is filled. The reader that loses the race gets the winner's
  // index in `expected`, and its own is freed by the unique_ptr.
  if (index_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *made.release();
  }
  return *expected;  // another reader's, made meanwhile from the same entries
}

std::pair<ColumnMap::iterator, bool> ColumnMap::try_emplace(std::string name, Column column) {
  if (entries_.size() <= kSearchedInOrder) {
    const std::size_t place = place_of(name);
    if (place != places()) return {at_place(place), false};
    // A list shortened by erasures may still have an index; append_new then keeps it up.
    append_new(std::move(name), std::move(column));
    return {at_place(places() - 1), true};
  }
  // The name hashed once, for the search and for its slot.
  const std::uint32_t tag = NameIndex::tag_of(name);
  index();
  NameIndex& index = *index_.load(std::memory_order_relaxed);
  // Room is made before the slot is sought, because that slot is used again by fill once the entry
  // is in the list.
  index.reserve_one();
  const std::size_t slot = index.slot(name, tag, names_of(entries_));
  if (const auto place = index.place_in(slot)) return {at_place(*place), false};
  entries_.emplace_back(std::move(name), std::move(column));
  grow_marks();
  index.fill(slot, tag, entries_.size() - 1);
  return {at_place(places() - 1), true};
}

void ColumnMap::append_indexed(std::string&& name, Column&& column) {
  // Hashed before the name is moved from.
  const std::uint32_t tag = NameIndex::tag_of(name);
  entries_.emplace_back(std::move(name), std::move(column));
  grow_marks();
  if (NameIndex* index = index_.load(std::memory_order_relaxed)) {
    index->insert(entries_.size() - 1, tag, names_of(entries_));
  }
}

void ColumnMap::grow_marks() {
  if (gone_.empty()) return;
  gone_.push_back(0);
  // The new node i counts itself and the nodes below it that it spans: the live places in
  // (i - lowbit(i), i - 1], as prefix sums give them.
  const std::size_t i = entries_.size();
  // Each step drops the lowest set bit of k: prefix(3) is live_[2] + live_[1].
  const auto prefix = [&](std::size_t k) {
    std::size_t sum = 0;
    for (; k != 0; k &= k - 1) sum += live_[k - 1];
    return sum;
  };
  // With live_ at 1, 1, 1 (place 1 gone), the fourth place gives i = 4, whose span starts at 0: 1
  // + prefix(3) - prefix(0) = 1 + 2 - 0 = 3.
  live_.push_back(static_cast<std::uint32_t>(1 + prefix(i - 1) - prefix(i - (i & (~i + 1)))));
}

Column ColumnMap::erase(const_iterator at) {
  // `at` must stand on a live entry, not end(): the tree would otherwise be decremented for a
  // place it does not count.
  const std::size_t place = this->place(at);
  Column column = std::move(entries_[place].second);
  if (NameIndex* index = index_.load(std::memory_order_relaxed)) {
    // The index finds its entry by name, so this precedes the emptying or popping of that name.
    index->remove(entries_[place].first, NameIndex::tag_of(entries_[place].first), names_of(entries_));
  }
  if (place + 1 == entries_.size()) {
    // The last place goes with its entry, and so do the marks before it: the tree of the places
    // left is the first nodes of the tree.
    entries_.pop_back();
    if (!gone_.empty()) {
      gone_.pop_back();
      live_.pop_back();
      // Marks now at the end go too, so the last place stays live. A nonzero dead_ means a mark is
      // left, so back() has an element to read.
      while (dead_ != 0 && gone_.back() != 0) {
        entries_.pop_back();
        gone_.pop_back();
        live_.pop_back();
        --dead_;
      }
      // Popping live entries can also tip the balance: 2 marks among 4 places stay (4 > 4 fails),
      // among 3 they are compacted.
      if (2 * dead_ > entries_.size()) compact();
    }
    return column;
  }
  if (gone_.empty()) {
    gone_.assign(entries_.size(), 0);
    // Every place live: node i counts lowbit(i) places.
    live_.resize(entries_.size());
    // The lowest set bit of i is its span, so four places start as 1, 2, 1, 4.
    for (std::size_t i = 1; i <= live_.size(); ++i) live_[i - 1] = static_cast<std::uint32_t>(i & (~i + 1));
  }
  gone_[place] = 1;
  ++dead_;
  // Visits the nodes whose span holds the place: for place 1 of four, i = 2 then 4, turning 1, 2,
  // 1, 4 into 1, 1, 1, 3.
  for (std::size_t i = place + 1; i <= live_.size(); i += i & (~i + 1)) --live_[i - 1];
  // Swapping with an empty string gives up the name's storage now, not at compaction.
  std::string().swap(entries_[place].first);
  if (2 * dead_ > entries_.size()) compact();
  return column;
}

std::vector<Column> ColumnMap::erase_marked(const std::vector<bool>& gone) {
  TESSARO_CHECK(gone.size() == entries_.size(), "erasing by marks of another number of entries");
  std::vector<Column> taken;
  for (std::size_t place = 0; place < entries_.size(); ++place) {
    // Places already marked are skipped, as their columns were given out before.
    if (!gone[place] || (!gone_.empty() && gone_[place] != 0)) continue;
    if (taken.empty()) taken.reserve(static_cast<std::size_t>(std::count(gone.begin(), gone.end(), true)));
    taken.push_back(std::move(entries_[place].second));
    if (gone_.empty()) gone_.assign(entries_.size(), 0);
    gone_[place] = 1;
    ++dead_;
  }
  // The loop leaves live_ stale and may mark the last place, so compaction follows at once
  // whatever the share of marks; it also clears older marks when nothing was taken.
  compact();
  return taken;
}

void ColumnMap::compact() {
  if (dead_ == 0) return;  // the marks, if any, stay for the next erasures
  compact_marked(entries_, gone_, index_.load(std::memory_order_relaxed), "a solution's columns share a name");
  // The spans counted places that have since moved; the next erasure that needs a tree builds it
  // anew.
  live_.clear();
  dead_ = 0;
}

void ColumnMap::check_invariants() const {
  std::unordered_set<std::string_view> names;
  // Loaded before the lookups below, which may themselves make an index: one made during the check
  // is not compared here.
  const NameIndex* index = index_.load(std::memory_order_acquire);
  TESSARO_CHECK(gone_.empty() ? dead_ == 0 && live_.empty()
                              : gone_.size() == entries_.size() && live_.size() == entries_.size(),
                "marks for another number of places");
  TESSARO_CHECK(2 * dead_ <= entries_.size() && (dead_ == 0 || gone_.back() == 0), "marks left to compact");
  // The tree counts the live places of each node's span.
  for (std::size_t i = 1; i <= live_.size(); ++i) {
    std::size_t live = 0;
    for (std::size_t k = i - (i & (~i + 1)); k < i; ++k) live += gone_[k] == 0;
    TESSARO_CHECK(live_[i - 1] == live, "a tree of live places that miscounts");
  }
  std::size_t marks = 0;
  std::size_t position = 0;
  for (std::size_t place = 0; place < entries_.size(); ++place) {
    if (!gone_.empty() && gone_[place] != 0) {
      ++marks;
      continue;
    }
    const std::string& name = entries_[place].first;
    TESSARO_CHECK(names.insert(name).second, "a name with two columns");
    TESSARO_CHECK(place_of(name) == place, "a column not found at its place");
    TESSARO_CHECK(index == nullptr || index->find(name, NameIndex::tag_of(name), names_of(entries_)) == place,
                  "a column its index does not find");
    TESSARO_CHECK(&at_position(position++) == &entries_[place], "a column not found at its position");
  }
  TESSARO_CHECK(marks == dead_, "marks other than counted");
  std::size_t walked = 0;
  for (auto it = begin(); it != end(); ++it) {
    TESSARO_CHECK(gone_.empty() || gone_[place(it)] == 0, "a walk that meets a mark");
    ++walked;
  }
  TESSARO_CHECK(walked == size(), "a walk past other than the live columns");
  TESSARO_CHECK(index == nullptr || index->size() == size(), "an index of other entries than the list's");
}

}  // namespace tessaro_core::solution
