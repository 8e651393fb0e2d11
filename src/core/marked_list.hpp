// Lists of named entries in the order they were put, whose entries are taken out by a mark in
// their place: a taken entry costs the same wherever it stands, and the list is compacted in one
// pass once the marks outnumber the entries, so that a walk passes at most one mark per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/name_index.hpp"
#include "error/fault.hpp"

namespace tessaro_core {

// A walk over the entries of a list in place order that passes over the marked places. `gone`
// points at the mark of the entry's place, or is null for a list without marks.
template <class Entry>
class MarkedIter {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::remove_const_t<Entry>;
  using difference_type = std::ptrdiff_t;
  using pointer = Entry*;
  using reference = Entry&;

  MarkedIter() noexcept = default;
  MarkedIter(Entry* at, Entry* end, const std::uint8_t* gone) noexcept : at_(at), end_(end), gone_(gone) { skip(); }
  // A walk over changeable entries reads as one over constant ones.
  template <class Other, class = std::enable_if_t<std::is_same_v<const Other, Entry> && !std::is_const_v<Other>>>
  MarkedIter(const MarkedIter<Other>& other) noexcept : at_(other.at_), end_(other.end_), gone_(other.gone_) {}

  reference operator*() const noexcept { return *at_; }
  pointer operator->() const noexcept { return at_; }
  MarkedIter& operator++() noexcept {
    ++at_;
    if (gone_ != nullptr) [[unlikely]] {
      ++gone_;
      skip();
    }
    return *this;
  }
  MarkedIter operator++(int) noexcept {
    MarkedIter before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const MarkedIter& a, const MarkedIter& b) noexcept { return a.at_ == b.at_; }
  // The entry's place in the list that starts at `first`.
  std::size_t place_from(const value_type* first) const noexcept { return static_cast<std::size_t>(at_ - first); }

 private:
  template <class>
  friend class MarkedIter;
  void skip() noexcept {
    if (gone_ == nullptr) return;
    while (at_ != end_ && *gone_ != 0) {
      ++at_;
      ++gone_;
    }
  }

  Entry* at_ = nullptr;
  Entry* end_ = nullptr;
  const std::uint8_t* gone_ = nullptr;
};

// The walk from `place` of a list of `entries` with marks `gone` (empty for a list without marks).
template <class Entries>
auto marked_at(Entries& entries, const std::vector<std::uint8_t>& gone, std::size_t place) noexcept {
  using Entry = std::remove_reference_t<decltype(*entries.data())>;
  return MarkedIter<Entry>(entries.data() + place, entries.data() + entries.size(),
                           gone.empty() ? nullptr : gone.data() + place);
}

// Moves the live entries of a list up over the places `gone` marks (one at least), in one pass,
// keeping their order, and clears the marks. The index, when there is one, follows their places
// first, without asking a key again: the keys are unique (the fault `shared` otherwise), and once
// the index has its new places nothing left can fail.
template <class Entries>
void compact_marked(Entries& entries, std::vector<std::uint8_t>& gone, NameIndex* index, const char* shared) {
  const std::size_t places = entries.size();
  const std::uint8_t* marks = gone.data();
  if (index != nullptr) {
    std::vector<std::uint32_t> moved_to(places);
    std::uint32_t left = 0;
    for (std::size_t from = 0; from < places; ++from) {
      if (marks[from] == 0) moved_to[from] = ++left;
    }
    index->move_places(moved_to, left, [shared](std::size_t) -> std::string_view {
      ::tessaro_error::raise_fault(shared);
    });
  }
  std::size_t to = 0;
  while (marks[to] == 0) ++to;  // the live entries before the first mark stay
  for (std::size_t from = to; from < places; ++from) {
    if (marks[from] == 0) entries[to++] = std::move(entries[from]);
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(to), entries.end());
  gone.clear();
}

// Calls `walk(first, last)` with the bounds of a walk over the live entries of a list of `entries`
// with marks `gone`: plain pointers when no place is marked, so that a step costs what a vector's
// does, marked walks otherwise. `walk` takes either.
template <class Entries, class Walk>
decltype(auto) walk_live(Entries& entries, const std::vector<std::uint8_t>& gone, Walk&& walk) {
  if (gone.empty()) return walk(entries.data(), entries.data() + entries.size());
  return walk(marked_at(entries, gone, 0), marked_at(entries, gone, entries.size()));
}

// Values of type T by unique names (keys), in the order they were put, with an index by name kept
// up by every change. Taking out an entry marks its place.
template <class T>
class MarkedMap {
 public:
  using value_type = std::pair<std::string, T>;
  using iterator = MarkedIter<value_type>;
  using const_iterator = MarkedIter<const value_type>;

  MarkedMap() = default;
  MarkedMap(const MarkedMap&) = default;
  MarkedMap& operator=(const MarkedMap&) = default;
  MarkedMap(MarkedMap&& other) noexcept
      : entries_(std::exchange(other.entries_, {})),
        gone_(std::exchange(other.gone_, {})),
        dead_(std::exchange(other.dead_, 0)),
        index_(std::move(other.index_)) {}
  MarkedMap& operator=(MarkedMap&& other) noexcept {
    entries_ = std::exchange(other.entries_, {});
    gone_ = std::exchange(other.gone_, {});
    dead_ = std::exchange(other.dead_, 0);
    index_ = std::move(other.index_);
    return *this;
  }

  iterator begin() noexcept { return at_place(0); }
  iterator end() noexcept { return at_place(entries_.size()); }
  const_iterator begin() const noexcept { return at_place(0); }
  const_iterator end() const noexcept { return at_place(entries_.size()); }
  std::size_t size() const noexcept { return entries_.size() - dead_; }
  bool empty() const noexcept { return size() == 0; }
  void reserve(std::size_t n) {
    entries_.reserve(n);
    index_.reserve(n);
  }

  const_iterator find(std::string_view key) const { return at_place(place_of(key)); }
  iterator find(std::string_view key) { return at_place(place_of(key)); }

  // Puts `value` last under `key` unless the key has an entry, which then stays as it is (the
  // answer false). The key is hashed once.
  std::pair<iterator, bool> try_emplace(std::string key, T value) {
    const std::uint32_t tag = NameIndex::tag_of(key);
    index_.reserve_one();
    const std::size_t slot = index_.slot(key, tag, names());
    if (const auto place = index_.place_in(slot)) return {at_place(*place), false};
    entries_.emplace_back(std::move(key), std::move(value));
    if (!gone_.empty()) gone_.push_back(0);
    index_.fill(slot, tag, entries_.size() - 1);
    return {at_place(entries_.size() - 1), true};
  }

  // Takes out the entry at `at`; the others keep their order.
  void erase(const_iterator at) {
    const std::size_t place = at.place_from(entries_.data());
    index_.remove(entries_[place].first, NameIndex::tag_of(entries_[place].first), names());
    if (place + 1 == entries_.size()) {
      // The last place goes with its entry, and so do the marks before it.
      entries_.pop_back();
      if (!gone_.empty()) gone_.pop_back();
      while (dead_ != 0 && gone_.back() != 0) {
        entries_.pop_back();
        gone_.pop_back();
        --dead_;
      }
    } else {
      if (gone_.empty()) gone_.assign(entries_.size(), 0);
      gone_[place] = 1;
      ++dead_;
      std::string().swap(entries_[place].first);
    }
    if (2 * dead_ > entries_.size()) compact();
  }
  // Takes out the first `n` entries (at most all) in one pass; the others keep their order.
  void erase_first(std::size_t n) {
    if (n == 0) return;
    for (auto it = begin(); it != end() && n != 0; ++it, --n) {
      const std::size_t place = it.place_from(entries_.data());
      if (gone_.empty()) gone_.assign(entries_.size(), 0);
      gone_[place] = 1;
      ++dead_;
    }
    compact();
  }

  // Every key once, found at its own place by the index, the marks counted and passed over (a
  // fault otherwise); for tests.
  void check_invariants() const {
    TESSARO_CHECK(gone_.empty() ? dead_ == 0 : gone_.size() == entries_.size(), "marks for another number of places");
    TESSARO_CHECK(2 * dead_ <= entries_.size() && (dead_ == 0 || gone_.back() == 0), "marks left to compact");
    std::size_t marks = 0;
    for (std::size_t place = 0; place < entries_.size(); ++place) {
      if (!gone_.empty() && gone_[place] != 0) {
        ++marks;
        continue;
      }
      TESSARO_CHECK(place_of(entries_[place].first) == place, "an entry its index does not find at its place");
    }
    TESSARO_CHECK(marks == dead_ && index_.size() == size(), "an index of other entries than the list's");
    std::size_t walked = 0;
    for (auto it = begin(); it != end(); ++it) ++walked;
    TESSARO_CHECK(walked == size(), "a walk past other than the live entries");
  }

 private:
  auto names() const noexcept {
    return [this](std::size_t place) { return std::string_view(entries_[place].first); };
  }
  iterator at_place(std::size_t place) noexcept { return marked_at(entries_, gone_, place); }
  const_iterator at_place(std::size_t place) const noexcept { return marked_at(entries_, gone_, place); }
  std::size_t place_of(std::string_view key) const {
    return index_.find(key, NameIndex::tag_of(key), names()).value_or(entries_.size());
  }
  void compact() {
    if (dead_ == 0) return;
    compact_marked(entries_, gone_, &index_, "a list's keys are not unique");
    dead_ = 0;
  }

  std::vector<value_type> entries_;
  // Per place 1 where its entry is gone; empty before the first mark and after each compaction.
  std::vector<std::uint8_t> gone_;
  std::size_t dead_ = 0;
  NameIndex index_;
};

}  // namespace tessaro_core
