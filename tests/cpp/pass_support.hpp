// What the tests of the built-in transformations share: a context without analysis results, and
// an empty solution ready for columns.
#pragma once

#include <cstdint>
#include <vector>

#include "core/solution/solution.hpp"
#include "transpiler/analysis.hpp"

namespace pass_support {

inline const tessaro_transpiler::AnalysisManager kNoResults;
inline const tessaro_transpiler::PassContext kContext(kNoResults);

// A solution of `rows` rows, each counted once, to take columns.
inline tessaro_core::solution::Solution with_rows(std::size_t rows) {
  tessaro_core::solution::Solution solution;
  solution.set_counts(std::vector<std::uint64_t>(rows, 1));
  return solution;
}

}  // namespace pass_support
