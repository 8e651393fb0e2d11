// A stable sort by an unsigned integer key: the placement of the pending additions of the term
// stores, where a comparison sort spends most of the time of an unordered build.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace tessaro_core::term {

// Sorts `data[0, n)` stably by `key(element)` (an unsigned integer): elements of equal keys keep
// their order. Passes of a counting sort over the key's bytes, from the lowest, each skipped when
// every key has the same byte there; short ranges, and ranges whose buffer cannot be had, go to
// std::stable_sort.
template <class T, class Key>
void stable_sort_by_key(T* data, std::size_t n, Key key) noexcept {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);
  using K = decltype(key(*data));
  static_assert(std::is_unsigned_v<K>);
  constexpr std::size_t kRadixAtLeast = 256;
  const auto by_key = [&](const T& a, const T& b) { return key(a) < key(b); };
  if (n < kRadixAtLeast) {
    std::stable_sort(data, data + n, by_key);
    return;
  }
  const std::unique_ptr<T[]> buffer(new (std::nothrow) T[n]);
  if (!buffer) {
    std::stable_sort(data, data + n, by_key);
    return;
  }
  K any = 0;
  K all = ~K{0};
  for (std::size_t k = 0; k < n; ++k) {
    any |= key(data[k]);
    all &= key(data[k]);
  }
  const K varying = any ^ all;
  T* from = data;
  T* to = buffer.get();
  for (unsigned shift = 0; shift < sizeof(K) * 8; shift += 8) {
    if (((varying >> shift) & 0xffu) == 0) continue;
    std::array<std::size_t, 256> next{};
    for (std::size_t k = 0; k < n; ++k) ++next[(key(from[k]) >> shift) & 0xffu];
    std::size_t start = 0;
    for (std::size_t& slot : next) start += std::exchange(slot, start);
    for (std::size_t k = 0; k < n; ++k) to[next[(key(from[k]) >> shift) & 0xffu]++] = from[k];
    std::swap(from, to);
  }
  if (from != data) std::copy(from, from + n, data);
}

}  // namespace tessaro_core::term
