// Sorted entries followed by a pending tail: the one way the term stores defer additions that
// would go far from their end (the linear store, each quadratic row's columns, the quadratic rows).
//
// A store keeps its entries ascending by key in a prefix, and appends an addition that would go
// far from the end to an unsorted tail, in arrival order, without a search. The tail is merged
// into the prefix (sorted stably by key, so that the additions of one key keep their order) once
// it outnumbers the prefix (`merge_due`; the quadratic rows, found through an index rather than by
// a search of the prefix, wait for the settle), and whenever the store is settled: a settled store
// holds no tail, and reads as if each addition had been placed at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/term/radix_sort.hpp"

namespace tessaro_core::term::deferral {

// An addition that misses goes in at once when at most this many entries follow its place:
// shifting up to 32 entries (half a kilobyte of columns) costs less than the sort and merge pass
// the entry would take later, and keeps a short store, or one built nearly in order, sorted.
inline constexpr std::size_t kShiftAtOnce = 32;
// The tail is merged once it holds more entries than this and than the prefix: a merge costs
// about the prefix plus the tail, so merging when the tail has grown as long as the prefix keeps
// the work per addition constant in any order; below 64 entries, the tail is cheaper to keep
// until the store is settled than to merge again and again into a small prefix.
inline constexpr std::size_t kPendingAtLeast = 64;

// The quadratic store: below this many rows an addition anywhere goes straight into its row,
// found by a scan or a probe of a small index that stays in cache.
inline constexpr std::size_t kPlaceBelowRows = 64;
// The quadratic store holds at most this many additions to rows other than its last before it
// places them in row order: 64Ki additions of 16 bytes (1 MiB) stay in cache while they are
// sorted, and visit most rows of a store that is not much larger only once.
inline constexpr std::size_t kHeldAtMost = std::size_t{1} << 16;

inline bool merge_due(std::size_t sorted, std::size_t pending) noexcept {
  return pending > std::max(sorted, kPendingAtLeast);
}

// The first of `[from, end)` (ascending by key) whose key is not below `id`: steps of doubling
// length from `from`, then a binary search in the last step, so that a merge of ascending ids
// pays for the distance from the last place, not for the whole rest.
template <class T, class Key, class Id>
T* gallop(T* from, T* end, Id id, Key key) noexcept {
  const auto n = static_cast<std::size_t>(end - from);
  if (n == 0 || !(key(*from) < id)) return from;
  std::size_t below = 0;  // key(from[below]) < id
  std::size_t step = 1;
  while (below + step < n && key(from[below + step]) < id) {
    below += step;
    step *= 2;
  }
  const std::size_t last = std::min(below + step, n);
  return std::lower_bound(from + below + 1, from + last, id,
                          [&](const T& entry, Id wanted) { return key(entry) < wanted; });
}

// Merges the tail `data[sorted, n)` into the prefix `data[0, sorted)` (ascending, each key once)
// and gives the new count. The additions of one key are folded in their arrival order, after the
// prefix entry of that key if there is one, by `fold(into, added)`; a key the prefix lacks starts
// as its first addition. Never fails: without memory for a buffer, the sorts run in place.
template <class T, class Key, class Fold>
std::size_t merge_pending(T* data, std::size_t n, std::size_t sorted, Key key, Fold fold) noexcept {
  stable_sort_by_key(data + sorted, n - sorted, key);
  std::size_t out = sorted;
  T* entry = data;
  T* const end = data + sorted;
  for (std::size_t i = sorted; i < n;) {
    const auto id = key(data[i]);
    entry = gallop(entry, end, id, key);
    T* into;
    if (entry != end && key(*entry) == id) {
      into = entry;
      fold(*into, data[i]);
    } else {
      into = &data[out++];
      *into = data[i];
    }
    for (++i; i < n && key(data[i]) == id; ++i) fold(*into, data[i]);
  }
  std::inplace_merge(data, data + sorted, data + out, [&](const T& a, const T& b) { return key(a) < key(b); });
  return out;
}

// A read of a store that holds additions back: a fault, as every reader settles the store first.
[[noreturn]] void read_unsettled();

}  // namespace tessaro_core::term::deferral
