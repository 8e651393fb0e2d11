// The inner loop of evaluation: one expression on a block of samples, terms outside, samples
// inside, each sample keeping its own sum in the order of Expression::evaluate_sample_quick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/term/higher_order.hpp"
#include "core/term/quadratic.hpp"

namespace tessaro_core::solution {

// An expression as flat lists in the order its stores keep: the offset, the linear terms, the
// quadratic rows (each with its entries, rows without entries left out), the higher-order terms
// (their ids in key order). A variable is named by its slot: its place in the block of values.
struct CompiledExpression {
  double offset = 0.0;
  std::vector<std::uint32_t> linear_slots;
  std::vector<double> linear_biases;
  std::vector<std::uint32_t> row_slots;
  std::vector<std::size_t> row_ends;  // one past the last entry of each row
  std::vector<std::uint32_t> column_slots;
  std::vector<double> quadratic_biases;
  std::vector<std::size_t> term_ends;  // one past the last id of each higher-order term
  std::vector<std::uint32_t> term_slots;
  std::vector<double> higher_order_biases;

  // The multiplications and additions of one sample, about.
  std::size_t cost() const noexcept {
    return linear_slots.size() + 2 * column_slots.size() + term_slots.size() + higher_order_biases.size() + 1;
  }
};

// An expression read where its stores keep it, in the same order as its compiled lists (rows
// without entries passed over): a variable is named by its id.
struct StoredExpression {
  double offset = 0.0;
  std::span<const term::OneVarTerm> linear;
  std::span<const term::TwoVarTerm> rows;
  const term::HigherOrder* higher_order = nullptr;  // null without higher-order terms
};

// Writes the values of `expression` on one block of samples to out[0 .. block): the block's values
// of the variable of slot s are x[s * block .. (s + 1) * block).
using BlockFunction = void (*)(const CompiledExpression& expression, const double* x, double* out);
// The same with the variable of id i at x[i * block .. (i + 1) * block); the same bits.
using StoredBlockFunction = void (*)(const StoredExpression& expression, const double* x, double* out);

struct BlockKernel {
  const char* isa;      // "avx512f", "avx2", "sse2" (on x86-64; "generic" elsewhere), "scalar"
  std::size_t width;    // doubles per vector
  std::size_t block;    // samples per block
  BlockFunction run;
  StoredBlockFunction run_stored;
};

// Every kernel this processor runs: by instruction set, widest first, each set's blocks largest
// first; the last takes one sample at a time.
std::span<const BlockKernel> block_kernels() noexcept;
// The first of them: the widest vector and the largest block.
const BlockKernel& block_kernel() noexcept;
// The kernel of `kernels` (a list ordered as block_kernels(), not empty) for a block of `rows`
// rows: the smallest block that holds them, of the widest vector among equal blocks; the first
// kernel when no block holds them.
const BlockKernel& kernel_for(std::span<const BlockKernel> kernels, std::size_t rows) noexcept;

}  // namespace tessaro_core::solution
