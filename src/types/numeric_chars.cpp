/*
 * Tests a code point against a constant table of ranges, compiled in from an include.
 */
#include "types/numeric_chars.hpp"

#include "types/code_point_ranges.hpp"

namespace tessaro_types {
namespace {

constexpr CodePointRange kNumeric[] = {
#include "types/numeric_table.inc"
};

}  // namespace

bool is_numeric(char32_t c) noexcept { return in_ranges(kNumeric, c); }

}  // namespace tessaro_types
