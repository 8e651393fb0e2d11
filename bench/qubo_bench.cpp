// The QUBO translator on a dense 2000-variable binary model (about two million quadratic terms):
// `QuboTranslator::back_translate` of the model and `QuboTranslator::translate` of its
// 2000 x 2000 matrix. Each reports "x_plain_fill": its time over that of filling an n x n array
// of doubles from the same coefficients in a plain loop, measured in the same run.
#include "translate/qubo/translator.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "seconds_of.hpp"
#include "smoke.hpp"

namespace {

using tessaro_core::Model;
using tessaro_translate::qubo::QuboTranslator;

constexpr std::size_t kSize = 2000;
constexpr int kRounds = 3;

const std::vector<double>& dense_matrix() {
  static const std::vector<double> matrix = [] {
    std::mt19937_64 rng(2000);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> m(kSize * kSize);
    for (double& cell : m) cell = uniform(rng);
    return m;
  }();
  return matrix;
}

// One coefficient per cell of the upper triangle, the diagonal included: (i, j, c).
struct Cell {
  std::size_t i, j;
  double c;
};

void BM_QuboBackTranslate(benchmark::State& state) {
  const Model model =
      QuboTranslator::translate(dense_matrix(), kSize, 1.5, std::nullopt, std::nullopt, std::nullopt);
  std::vector<Cell> cells;
  model.objective().for_each_item([&](const tessaro_core::TermView& term) {
    if (!term.ids.empty()) cells.push_back({term.ids[0], term.ids.back(), term.bias});
    return true;
  });
  double ours = INFINITY, plain = INFINITY;
  for (auto _ : state) {
    ours = std::min(ours, seconds_of([&] { benchmark::DoNotOptimize(QuboTranslator::back_translate(model)); }));
    plain = std::min(plain, seconds_of([&] {
                       std::vector<double> m(kSize * kSize, 0.0);
                       for (const Cell& cell : cells) {
                         if (cell.i == cell.j) {
                           m[cell.i * kSize + cell.i] = cell.c;
                         } else {
                           m[cell.i * kSize + cell.j] = cell.c / 2.0;
                           m[cell.j * kSize + cell.i] = cell.c / 2.0;
                         }
                       }
                       benchmark::DoNotOptimize(m.data());
                     }));
  }
  state.counters["terms"] = static_cast<double>(cells.size());
  state.counters["x_plain_fill"] = ours / plain;
}

void BM_QuboTranslate(benchmark::State& state) {
  const std::vector<double>& matrix = dense_matrix();
  double ours = INFINITY, plain = INFINITY;
  for (auto _ : state) {
    std::vector<double> copy = matrix;
    ours = std::min(ours, seconds_of([&] {
                      benchmark::DoNotOptimize(QuboTranslator::translate(std::move(copy), kSize, 1.5, std::nullopt,
                                                                         std::nullopt, std::nullopt));
                    }));
    plain = std::min(plain, seconds_of([&] {
                       std::vector<double> m(kSize * kSize, 0.0);
                       for (std::size_t i = 0; i < kSize; ++i) {
                         m[i * kSize + i] = matrix[i * kSize + i];
                         for (std::size_t j = i + 1; j < kSize; ++j) {
                           m[i * kSize + j] = matrix[i * kSize + j] + matrix[j * kSize + i];
                         }
                       }
                       benchmark::DoNotOptimize(m.data());
                     }));
  }
  state.counters["x_plain_fill"] = ours / plain;
}

BENCHMARK(BM_QuboBackTranslate)->Iterations(fixed_iterations(kRounds))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuboTranslate)->Iterations(fixed_iterations(kRounds))->Unit(benchmark::kMillisecond);

}  // namespace
