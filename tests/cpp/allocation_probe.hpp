// The largest single heap allocation an action makes, for readers that must not let a size
// declared in their input drive an allocation.
#pragma once

#include <cstddef>
#include <functional>

// The size of the largest operator-new allocation made on this thread while `action` runs; an
// exception of the action passes through.
std::size_t largest_allocation_during(const std::function<void()>& action);
