/*
 * Shrinks a large buffer's range to 2 MiB bounds and advises the kernel on it, ignoring the
 * result.
 */
#include "util/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace tessaro_util {

void prefer_huge_pages(void* data, std::size_t size) noexcept {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (size < 4 * kHuge) return;
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  // Start rounded up, end down: memory outside the buffer is never advised.
  const std::uintptr_t first = (at + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (at + size) & ~(kHuge - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace tessaro_util
