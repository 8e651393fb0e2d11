// Building models term by term, the inner loop of every user's code, against the floor of any
// representation: writing the same coefficients into a dense n-by-n array of doubles. Each
// benchmark reports "x_dense", its time divided by that baseline's, both timed in this run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "smoke.hpp"

namespace {

using namespace tessaro_core;

// A model over 1000 variables has 499,500 pairs besides its 1000 linear terms, and the dense array
// has 10^6 cells.
constexpr std::size_t kN = 1000;

// The coefficient of the pair i < j sits at i * kN + j, the cell that the dense baseline writes it
// to.
struct Coefficients {
  std::vector<double> linear;
  std::vector<double> quadratic;  // row-major, upper triangle used
};

// Drawn once, on the first call, from a fixed seed, so the baseline and the term-by-term build use
// identical numbers and the drawing stays out of later timings.
const Coefficients& coefficients() {
  static const Coefficients c = [] {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Coefficients out;
    for (std::size_t i = 0; i < kN; ++i) out.linear.push_back(unit(rng));
    for (std::size_t i = 0; i < kN * kN; ++i) out.quadratic.push_back(unit(rng));
    return out;
  }();
  return c;
}

// Takes the fastest of five rounds to shed interruptions. Allocating and zeroing the array is part
// of the timed work, as a model also has to make its own storage.
double dense_fill_seconds() {
  const Coefficients& c = coefficients();
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<double> dense(kN * kN, 0.0);
    for (std::size_t i = 0; i < kN; ++i) {
      dense[i * kN + i] = c.linear[i];
      for (std::size_t j = i + 1; j < kN; ++j) dense[i * kN + j] = c.quadratic[i * kN + j];
    }
    // Without this the compiler could drop the writes, since nothing reads the array.
    benchmark::DoNotOptimize(dense.data());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

std::vector<VarRef> binaries(const ArcEnv& env) {
  std::vector<VarRef> x;
  for (std::size_t i = 0; i < kN; ++i) x.push_back(env.insert("x" + std::to_string(i), Vtype::Binary, std::nullopt));
  return x;
}

// Divides the mean time of `build` by the baseline: 3 s over 3 iterations against 0.002 s gives
// 500. Whatever `build` creates locally is also destroyed inside the timed span.
template <typename Build>
void measure(benchmark::State& state, Build build) {
  const double baseline = dense_fill_seconds();
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(build());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    total += elapsed.count();
  }
  state.counters["x_dense"] = total / static_cast<double>(state.iterations()) / baseline;
}

void BM_DenseQuboTermByTerm(benchmark::State& state) {
  ArcEnv env;
  const std::vector<VarRef> x = binaries(env);
  const Coefficients& c = coefficients();
  measure(state, [&] {
    Expression e(env);
    for (std::size_t i = 0; i < kN; ++i) {
      for (std::size_t j = i + 1; j < kN; ++j) e += (x[i] * x[j]) * c.quadratic[i * kN + j];
      e += x[i] * c.linear[i];
    }
    return e.linear_store().size();
  });
}
BENCHMARK(BM_DenseQuboTermByTerm)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));

void BM_SquareOfSum(benchmark::State& state) {
  ArcEnv env;
  const std::vector<VarRef> x = binaries(env);
  // Starts from an empty sum each iteration, so the 1000 additions are timed together with the
  // squaring.
  measure(state, [&] {
    Expression s(env);
    for (const VarRef& xi : x) s += xi;
    return pow(s, 2).quadratic_store()->rows().size();
  });
}
BENCHMARK(BM_SquareOfSum)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));

}  // namespace
