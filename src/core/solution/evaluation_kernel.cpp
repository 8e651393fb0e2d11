// One body, compiled for each vector width and chosen at run time. The vectors are GCC's vector
// types; each lane is one sample and runs the scalar order exactly (built with -ffp-contract=off:
// no multiply-add is fused), so every width gives the same bits, but for which NaN a NaN value is:
// the plan gives every NaN as Expression::one_nan.
#include "core/solution/evaluation_kernel.hpp"

#include <array>

#include "util/isa.hpp"

namespace tessaro_core::solution {

namespace {

template <int W>
struct Vector {
  typedef double type __attribute__((vector_size(W * sizeof(double))));
};

// No lambdas or helper functions inside run_block: they would be compiled without the caller's
// target. Its two macros, for the vector type V of W lanes:
#define TESSARO_SPLAT(v, value)                               \
  do {                                                        \
    for (int lane = 0; lane < W; ++lane) (v)[lane] = (value); \
  } while (false)
#define TESSARO_LOAD(v, p) __builtin_memcpy(&(v), (p), sizeof(V))

template <int W, int B>
[[gnu::always_inline]] inline void run_block(const CompiledExpression& e, const double* x, double* out) {
  constexpr int K = B / W;
  using V = typename Vector<W>::type;

  V acc[K];
  {
    V offset;
    TESSARO_SPLAT(offset, e.offset);  // a copy, so that an offset of -0.0 stays -0.0
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) acc[k] = offset;
  }

  const std::size_t linear = e.linear_slots.size();
  const std::uint32_t* linear_slots = e.linear_slots.data();
  const double* linear_biases = e.linear_biases.data();
  for (std::size_t t = 0; t < linear; ++t) {
    const double* values = x + std::size_t{linear_slots[t]} * B;
    const double bias = linear_biases[t];
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) {
      V v;
      TESSARO_LOAD(v, values + k * W);
      acc[k] = acc[k] + bias * v;
    }
  }

  const std::size_t rows = e.row_slots.size();
  const std::uint32_t* column_slots = e.column_slots.data();
  const double* quadratic_biases = e.quadratic_biases.data();
  std::size_t entry = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    const double* row_values = x + std::size_t{e.row_slots[r]} * B;
    V row[K];
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) TESSARO_LOAD(row[k], row_values + k * W);
    const std::size_t end = e.row_ends[r];
    for (; entry < end; ++entry) {
      const double* values = x + std::size_t{column_slots[entry]} * B;
      const double bias = quadratic_biases[entry];
#pragma GCC unroll 16
      for (int k = 0; k < K; ++k) {
        V v;
        TESSARO_LOAD(v, values + k * W);
        acc[k] = acc[k] + (row[k] * v) * bias;
      }
    }
  }

  const std::size_t terms = e.higher_order_biases.size();
  const std::uint32_t* term_slots = e.term_slots.data();
  std::size_t id = 0;
  for (std::size_t t = 0; t < terms; ++t) {
    V product[K];
    {
      V bias;
      TESSARO_SPLAT(bias, e.higher_order_biases[t]);
#pragma GCC unroll 16
      for (int k = 0; k < K; ++k) product[k] = bias;
    }
    const std::size_t end = e.term_ends[t];
    for (; id < end; ++id) {
      const double* values = x + std::size_t{term_slots[id]} * B;
#pragma GCC unroll 16
      for (int k = 0; k < K; ++k) {
        V v;
        TESSARO_LOAD(v, values + k * W);
        product[k] = product[k] * v;
      }
    }
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) acc[k] = acc[k] + product[k];
  }

  __builtin_memcpy(out, acc, sizeof acc);
}
#undef TESSARO_LOAD
#undef TESSARO_SPLAT

// Each instruction set runs blocks of its vector width up to 8 vectors: a block of a power of two
// from the width up, so that a few rows are padded to less than twice their number.

// Two doubles a vector: SSE2 on x86-64, the compiler's generic vectors elsewhere.
template <int B>
void run_pairs(const CompiledExpression& e, const double* x, double* out) {
  run_block<2, B>(e, x, out);
}

void run_scalar(const CompiledExpression& e, const double* x, double* out) { run_block<1, 1>(e, x, out); }

#if defined(__x86_64__)

template <int B>
__attribute__((target("avx512f"))) void run_avx512(const CompiledExpression& e, const double* x, double* out) {
  run_block<8, B>(e, x, out);
}

template <int B>
__attribute__((target("avx2"))) void run_avx2(const CompiledExpression& e, const double* x, double* out) {
  run_block<4, B>(e, x, out);
}

// By instruction set, widest first, then by block, largest first; the scalar kernel last.
constexpr std::array<BlockKernel, 13> kAll = {{
    {"avx512f", 8, 64, &run_avx512<64>},
    {"avx512f", 8, 32, &run_avx512<32>},
    {"avx512f", 8, 16, &run_avx512<16>},
    {"avx512f", 8, 8, &run_avx512<8>},
    {"avx2", 4, 32, &run_avx2<32>},
    {"avx2", 4, 16, &run_avx2<16>},
    {"avx2", 4, 8, &run_avx2<8>},
    {"avx2", 4, 4, &run_avx2<4>},
    {"sse2", 2, 16, &run_pairs<16>},
    {"sse2", 2, 8, &run_pairs<8>},
    {"sse2", 2, 4, &run_pairs<4>},
    {"sse2", 2, 2, &run_pairs<2>},
    {"scalar", 1, 1, &run_scalar},
}};

#else

constexpr std::array<BlockKernel, 5> kAll = {{
    {"generic", 2, 16, &run_pairs<16>},
    {"generic", 2, 8, &run_pairs<8>},
    {"generic", 2, 4, &run_pairs<4>},
    {"generic", 2, 2, &run_pairs<2>},
    {"scalar", 1, 1, &run_scalar},
}};

#endif

// The kernels from the widest whose set this process runs (util/isa.hpp) on.
std::span<const BlockKernel> supported() noexcept {
  std::size_t first = 0;
  while (!tessaro_util::isa_allows(kAll[first].isa)) ++first;
  return std::span<const BlockKernel>(kAll).subspan(first);
}

}  // namespace

std::span<const BlockKernel> block_kernels() noexcept {
  static const std::span<const BlockKernel> kernels = supported();
  return kernels;
}

const BlockKernel& block_kernel() noexcept { return block_kernels().front(); }

const BlockKernel& kernel_for(std::span<const BlockKernel> kernels, std::size_t rows) noexcept {
  const BlockKernel* best = &kernels.front();
  for (const BlockKernel& kernel : kernels) {
    if (kernel.block >= rows && kernel.block < best->block) best = &kernel;
  }
  return *best;
}

}  // namespace tessaro_core::solution
