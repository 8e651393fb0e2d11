#include "heap_use.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
thread_local HeapUse use{};

}  // namespace

// Every single-object allocation function is replaced, allocating as the default ones do, so that
// each pairs with its deallocation function (a sanitizer's own would not).
void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (counting) {
    use.change += static_cast<std::ptrdiff_t>(malloc_usable_size(p));
    use.peak = std::max(use.peak, use.change);
    use.largest = std::max(use.largest, size);
  }
  return p;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept {
  if (counting && p != nullptr) use.change -= static_cast<std::ptrdiff_t>(malloc_usable_size(p));
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }

HeapUse heap_use_of(const std::function<void()>& work) {
  use = {};
  counting = true;
  try {
    work();
  } catch (...) {
    counting = false;
    throw;
  }
  counting = false;
  return use;
}
