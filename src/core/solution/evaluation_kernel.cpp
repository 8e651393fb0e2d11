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
// One lane is a plain double: the compiler keeps it in a register, where a vector of one double
// goes through memory at every sum.
template <>
struct Vector<1> {
  typedef double type;
};

// No lambdas inside the kernels, and every helper always inlined: they would be compiled without
// the caller's target. Its two macros, for the vector type V of W lanes:
#define TESSARO_SPLAT(v, value)                                 \
  do {                                                          \
    if constexpr (W == 1) {                                     \
      (v) = (value);                                            \
    } else {                                                    \
      for (int lane = 0; lane < W; ++lane) (v)[lane] = (value); \
    }                                                           \
  } while (false)
#define TESSARO_LOAD(v, p) __builtin_memcpy(&(v), (p), sizeof(V))

// A list of terms as a compiled expression keeps it (slots and biases apart) and as a store keeps
// it (pairs of an id and a bias).
struct SplitTerms {
  const std::uint32_t* slots;
  const double* biases;
  [[gnu::always_inline]] std::uint32_t slot(std::size_t t) const noexcept { return slots[t]; }
  [[gnu::always_inline]] double bias(std::size_t t) const noexcept { return biases[t]; }
};
struct PairedTerms {
  const term::OneVarTerm* terms;
  [[gnu::always_inline]] std::uint32_t slot(std::size_t t) const noexcept { return terms[t].idx; }
  [[gnu::always_inline]] double bias(std::size_t t) const noexcept { return terms[t].bias; }
};

// The block's K = B / W vectors of sums, each lane a sample's, in the order of
// Expression::evaluate_sample_quick: the offset, each linear term, each quadratic row's entries,
// each higher-order product.
template <int W, int B>
struct Sums {
  static constexpr int K = B / W;
  using V = typename Vector<W>::type;
  V acc[K];

  [[gnu::always_inline]] explicit Sums(double offset) {
    V start;
    TESSARO_SPLAT(start, offset);  // a copy, so that an offset of -0.0 stays -0.0
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) acc[k] = start;
  }

  template <class Terms>
  [[gnu::always_inline]] void add_linear(Terms terms, std::size_t count, const double* x) {
    for (std::size_t t = 0; t < count; ++t) {
      const double* values = x + std::size_t{terms.slot(t)} * B;
      const double bias = terms.bias(t);
#pragma GCC unroll 16
      for (int k = 0; k < K; ++k) {
        V v;
        TESSARO_LOAD(v, values + k * W);
        acc[k] = acc[k] + bias * v;
      }
    }
  }

  // The entries [begin, end) of `terms`, the row of the variable whose values are `row_values`.
  template <class Terms>
  [[gnu::always_inline]] void add_row(const double* row_values, Terms terms, std::size_t begin, std::size_t end,
                                      const double* x) {
    V row[K];
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) TESSARO_LOAD(row[k], row_values + k * W);
    if constexpr (W == 1) {
      // Four entries a turn: in a kernel of one lane, the loop's own steps cost about as much as
      // an entry's sum (wider kernels gain nothing from it).
#pragma GCC unroll 4
      for (std::size_t t = begin; t < end; ++t) add_entry(row, terms, t, x);
    } else {
      for (std::size_t t = begin; t < end; ++t) add_entry(row, terms, t, x);
    }
  }

  // Entry t of `terms` in the row whose values are `row`.
  template <class Terms>
  [[gnu::always_inline]] void add_entry(const V* row, Terms terms, std::size_t t, const double* x) {
    const double* values = x + std::size_t{terms.slot(t)} * B;
    const double bias = terms.bias(t);
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) {
      V v;
      TESSARO_LOAD(v, values + k * W);
      acc[k] = acc[k] + (row[k] * v) * bias;
    }
  }

  // bias times the values of each of `count` slots, multiplied in their order.
  [[gnu::always_inline]] void add_product(double bias, const std::uint32_t* slots, std::size_t count,
                                          const double* x) {
    V product[K];
    {
      V start;
      TESSARO_SPLAT(start, bias);
#pragma GCC unroll 16
      for (int k = 0; k < K; ++k) product[k] = start;
    }
    for (std::size_t t = 0; t < count; ++t) {
      const double* values = x + std::size_t{slots[t]} * B;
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

  [[gnu::always_inline]] void write(double* out) const { __builtin_memcpy(out, acc, sizeof acc); }
};

template <int W, int B>
[[gnu::always_inline]] inline void run_block(const CompiledExpression& e, const double* x, double* out) {
  Sums<W, B> sums(e.offset);
  sums.add_linear(SplitTerms{e.linear_slots.data(), e.linear_biases.data()}, e.linear_slots.size(), x);
  const std::size_t rows = e.row_slots.size();
  const std::uint32_t* column_slots = e.column_slots.data();
  const double* quadratic_biases = e.quadratic_biases.data();
  std::size_t entry = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t end = e.row_ends[r];
    sums.add_row(x + std::size_t{e.row_slots[r]} * B, SplitTerms{column_slots, quadratic_biases}, entry, end, x);
    entry = end;
  }
  const std::size_t terms = e.higher_order_biases.size();
  const std::uint32_t* term_slots = e.term_slots.data();
  std::size_t id = 0;
  for (std::size_t t = 0; t < terms; ++t) {
    const std::size_t end = e.term_ends[t];
    sums.add_product(e.higher_order_biases[t], term_slots + id, end - id, x);
    id = end;
  }
  sums.write(out);
}

template <int W, int B>
[[gnu::always_inline]] inline void run_block(const StoredExpression& e, const double* x, double* out) {
  Sums<W, B> sums(e.offset);
  sums.add_linear(PairedTerms{e.linear.data()}, e.linear.size(), x);
  for (const term::TwoVarTerm& row : e.rows) {
    const auto& columns = row.neighborhood.terms();
    if (columns.empty()) continue;
    sums.add_row(x + std::size_t{row.idx} * B, PairedTerms{columns.data()}, 0, columns.size(), x);
  }
  if (e.higher_order != nullptr) {
    for (const auto& [key, bias] : *e.higher_order) sums.add_product(bias, key.data(), key.size(), x);
  }
  sums.write(out);
}
#undef TESSARO_LOAD
#undef TESSARO_SPLAT

// Each instruction set runs blocks of its vector width up to 8 vectors: a block of a power of two
// from the width up, so that a few rows are padded to less than twice their number. A set's
// kernels run either form of an expression.

// Two doubles a vector: SSE2 on x86-64, the compiler's generic vectors elsewhere.
struct Pairs {
#if defined(__x86_64__)
  static constexpr const char* isa = "sse2";
#else
  static constexpr const char* isa = "generic";
#endif
  static constexpr int W = 2;
  template <int B, class E>
  static void run(const E& e, const double* x, double* out) {
    run_block<W, B>(e, x, out);
  }
};

struct Scalar {
  static constexpr const char* isa = "scalar";
  static constexpr int W = 1;
  template <int B, class E>
  static void run(const E& e, const double* x, double* out) {
    run_block<W, B>(e, x, out);
  }
};

#if defined(__x86_64__)

struct Avx512 {
  static constexpr const char* isa = "avx512f";
  static constexpr int W = 8;
  template <int B, class E>
  __attribute__((target("avx512f"))) static void run(const E& e, const double* x, double* out) {
    run_block<W, B>(e, x, out);
  }
};

struct Avx2 {
  static constexpr const char* isa = "avx2";
  static constexpr int W = 4;
  template <int B, class E>
  __attribute__((target("avx2"))) static void run(const E& e, const double* x, double* out) {
    run_block<W, B>(e, x, out);
  }
};

#endif

template <class Set, int B>
constexpr BlockKernel kernel() {
  return {Set::isa, Set::W, B, &Set::template run<B, CompiledExpression>, &Set::template run<B, StoredExpression>};
}

// By instruction set, widest first, then by block, largest first; the scalar kernel last.
#if defined(__x86_64__)
constexpr std::array<BlockKernel, 13> kAll = {{
    kernel<Avx512, 64>(), kernel<Avx512, 32>(), kernel<Avx512, 16>(), kernel<Avx512, 8>(),
    kernel<Avx2, 32>(), kernel<Avx2, 16>(), kernel<Avx2, 8>(), kernel<Avx2, 4>(),
    kernel<Pairs, 16>(), kernel<Pairs, 8>(), kernel<Pairs, 4>(), kernel<Pairs, 2>(),
    kernel<Scalar, 1>(),
}};
#else
constexpr std::array<BlockKernel, 5> kAll = {{
    kernel<Pairs, 16>(), kernel<Pairs, 8>(), kernel<Pairs, 4>(), kernel<Pairs, 2>(),
    kernel<Scalar, 1>(),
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
