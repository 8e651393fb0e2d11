// The heap use of a piece of work, for readers that must not let a size declared in their input
// drive an allocation, and for the benchmarks' memory figures. The binary that links this file
// replaces the global allocation function to count what is allocated and freed while asked to.
#pragma once

#include <cstddef>
#include <functional>

struct HeapUse {
  std::ptrdiff_t change;  // allocated minus freed, in bytes
  std::ptrdiff_t peak;    // the highest that change reached
  std::size_t largest;    // the largest single allocation
};

// The heap use of `work` on this thread; an exception of the work passes through.
HeapUse heap_use_of(const std::function<void()>& work);
