// MinValueForConstraintAnalysis: for each constraint, the sum of the negative coefficients of its
// left-hand side, stored under "tessaro::min-value-for-constraint".
#pragma once

#include <functional>
#include <string>

#include <tsl/ordered_map.h>

#include "core/model.hpp"
#include "core/table_hash.hpp"
#include "transform/frame.hpp"

namespace tessaro_transform::analysis {

// Constraint key to value, in the collection's order (which carries no meaning for readers).
using MinConstraintValues = tsl::ordered_map<std::string, double, tessaro_core::StringHash, std::equal_to<>>;

class MinValueForConstraintAnalysis
    : public BuiltinAnalysis<"min-value-for-constraint", "tessaro::min-value-for-constraint"> {
 public:
  using result_type = MinConstraintValues;

  // One entry per constraint under its collection key: from -0.0, the sum of the coefficients
  // below zero in the term walk (linear, quadratic, higher-order, then the constant); zero,
  // positive and NaN coefficients add nothing. Types and bounds are not read, so the value is the
  // minimum of the left-hand side only when every product of variables ranges over 0 and 1.
  MinConstraintValues run(const Model& model, const PassContext& context) const;
};

}  // namespace tessaro_transform::analysis
