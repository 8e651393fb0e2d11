#include "allocation_probe.hpp"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tracking = false;
thread_local std::size_t largest = 0;

}  // namespace

// The test binary's one replacement of the global allocation function; it allocates as the
// default one does (the default operator delete frees it).
void* operator new(std::size_t size) {
  if (tracking && size > largest) largest = size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

std::size_t largest_allocation_during(const std::function<void()>& action) {
  largest = 0;
  tracking = true;
  try {
    action();
  } catch (...) {
    tracking = false;
    throw;
  }
  tracking = false;
  return largest;
}
