// Membership in a sorted table of code-point ranges, the form of the generated property tables.
#pragma once

#include <algorithm>
#include <iterator>

namespace tessaro_types {

struct CodePointRange {
  char32_t lo;
  char32_t hi;
};

template <std::size_t N>
bool in_ranges(const CodePointRange (&ranges)[N], char32_t c) noexcept {
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                             [](char32_t value, const CodePointRange& r) { return value < r.lo; });
  return it != std::begin(ranges) && c <= std::prev(it)->hi;
}

}  // namespace tessaro_types
