// The values of an expression on a range of a solution's rows, as a vector.
#pragma once

#include <cstddef>
#include <vector>

#include "core/solution/dense_sample.hpp"

// evaluate_samples into a vector that holds a value no evaluation gives before the call, so that a
// row the evaluation leaves unwritten shows.
inline std::vector<double> evaluated_rows(const tessaro_core::Expression& e, const tessaro_core::solution::Solution& s,
                                          std::size_t start, std::size_t end) {
  std::vector<double> values(end > start ? end - start : 0, -0x1.5p+999);
  tessaro_core::solution::evaluate_samples(e, s, start, end, values.data());
  return values;
}
