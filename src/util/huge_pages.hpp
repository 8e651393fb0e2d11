// Large buffers about to be written whole, backed by huge pages where the system offers them.
#pragma once

#include <cstddef>
#include <vector>

namespace tessaro_util {

// Asks the system to back the whole 2 MiB pages inside `[data, data + size)` with huge pages, so that
// the first writes to a buffer of many megabytes (a file's text) take one page fault for each 2 MiB
// rather than for each 4 KiB. A request: nothing changes when the system declines it, and buffers
// smaller than a few huge pages are left alone.
void prefer_huge_pages(void* data, std::size_t size) noexcept;

// An empty vector with room for `size` values, which prefer_huge_pages asks to back with huge pages:
// for values about to be written whole.
template <class T>
std::vector<T> reserved_on_huge_pages(std::size_t size) {
  std::vector<T> out;
  out.reserve(size);
  prefer_huge_pages(out.data(), size * sizeof(T));
  return out;
}

}  // namespace tessaro_util
