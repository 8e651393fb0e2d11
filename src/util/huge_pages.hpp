// Large buffers about to be written whole, backed by huge pages where the system offers them.
#pragma once

#include <cstddef>

namespace tessaro_util {

// Asks the system to back the whole 2 MiB pages inside `[data, data + size)` with huge pages, so that
// the first writes to a buffer of many megabytes (a file's text) take one page fault for each 2 MiB
// rather than for each 4 KiB. A request: nothing changes when the system declines it, and buffers
// smaller than a few huge pages are left alone.
void prefer_huge_pages(void* data, std::size_t size) noexcept;

}  // namespace tessaro_util
