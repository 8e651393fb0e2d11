// IntegerToBinaryPass: writes every integer variable as its lower bound plus a weighted sum of new
// binaries "{name}_b{i}" (weights 1, 2, 4, ..., and last the rest of the range); backward rebuilds
// the integer columns from the binary ones.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model.hpp"
#include "core/solution/solution.hpp"
#include "transform/frame.hpp"
#include "transform/transformation/integer_to_binary/ser_artifact.hpp"

namespace tessaro_transform::transformation::integer_to_binary {

// The weights of a range r: none for 0; for r in [2^h, 2^(h+1) - 1], 1, 2, ..., 2^(h-1) and last
// r - 2^h + 1, which add up to r. r must be below 2^62.
std::vector<std::uint64_t> weights_of(std::uint64_t range);

class IntegerToBinaryPass : public BuiltinTransformation<"tessaro::integer-to-binary", "integer-to-binary"> {
 public:
  using artifact_type = IntegerToBinaryArtifact;

  // For each integer variable in environment order: its bounds are checked (Internal "Integer
  // variable '{}' cannot be unbounded at {} for this pass." with "lower", "upper" or "lower and
  // upper"; InvalidBounds for a lower bound above the upper one, and for a bound outside the
  // signed 64-bit range or a range of 2^62 or more), then its binaries are created (a range of 0
  // creates none and stands for the constant lower bound). Then one substitution of every
  // integer. A binary's name held by an integer replaced earlier in the run is freed first by
  // substituting the integers gathered so far; any other clash is VariableExists. On failure the
  // objective and constraints are as they were (apart from such an early substitution); the
  // binaries created stay. `keep_replaced` leaves the integers in the environment (and so never
  // frees a name).
  IntegerToBinaryArtifact forward(Model& model, const PassContext& context) const {
    return forward(model, context, false);
  }
  IntegerToBinaryArtifact forward(Model& model, const PassContext& context, bool keep_replaced) const;

  // Each integer column is offset + sum of weight times binary value, added after the columns that
  // stay; the binary columns are removed in one pass; then equal samples are merged
  // (Solution::aggregate). The solution's rows are checked first (SampleIncorrectLength). Internal
  // "No entry for variable '{binary_name}' in solution." for a missing binary column, "No offset
  // for variable '{}' in artifact." for a name without offset, and "adding this column in the
  // backward of integer-to-binary pass must be possible." when the sums do not make an integer
  // column.
  static Solution backward(const IntegerToBinaryArtifact& artifact, Solution solution);
  // The same without the merge.
  static Solution backward_unfolded(const IntegerToBinaryArtifact& artifact, Solution solution);
};

}  // namespace tessaro_transform::transformation::integer_to_binary
