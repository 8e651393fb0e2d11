// Aggregating and evaluating solutions, each against a baseline measured in the same run:
// a plain hash-set pass over the same rows, and the dense dot products of the evaluation alone.
// Each benchmark reports "x_baseline", its time divided by the baseline's.
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_set>
#include <vector>

#include "core/model.hpp"
#include "core/ops/arithmetic.hpp"
#include "seconds_of.hpp"
#include "smoke.hpp"

namespace {

using namespace tessaro_core;
using namespace tessaro_core::solution;

// 10^6 rows over 20 binary columns drawn from 10^5 distinct rows: 90% duplicates.
Solution duplicated_rows() {
  constexpr std::size_t kRows = 1000000, kColumns = 20, kDistinct = 100000;
  std::mt19937_64 rng(5);
  std::vector<std::uint32_t> patterns(kDistinct);
  // Only the low 20 bits of a pattern reach the columns, so two patterns may give the same row.
  for (auto& p : patterns) p = static_cast<std::uint32_t>(rng());
  std::vector<std::uint32_t> rows(kRows);
  for (auto& r : rows) r = patterns[rng() % kDistinct];
  Solution s;
  s.set_counts(std::vector<std::uint64_t>(kRows, 1));
  for (std::size_t c = 0; c < kColumns; ++c) {
    std::vector<double> values;
    values.reserve(kRows);
    // Column c takes bit c of the row's pattern: pattern 6 (binary 110) gives x0 = 0, x1 = 1 and
    // x2 = 1.
    for (std::uint32_t r : rows) values.push_back(static_cast<double>((r >> c) & 1u));
    s.store("x" + std::to_string(c), Column(ColumnKind::Binary, std::move(values)));
  }
  return s;
}

void BM_Aggregate(benchmark::State& state) {
  const Solution source = duplicated_rows();
  double ours = 0.0, baseline = 0.0;
  for (auto _ : state) {
    // Each iteration aggregates a fresh copy, made outside the timed part, so the source keeps its
    // duplicates for later iterations and for the baseline.
    Solution copy = source;
    ours += seconds_of([&] { copy.aggregate(); });
    benchmark::DoNotOptimize(copy.counts().data());
    baseline += seconds_of([&] {
      // The plain way: one set of row keys, each row read across its columns.
      std::unordered_set<std::uint64_t> seen;
      const std::size_t rows = source.num_rows();
      for (std::size_t i = 0; i < rows; ++i) {
        std::uint64_t key = 0;
        // Shifts one 0/1 value in per column, so 1, 0, 1 builds 1, 2, 5. The 20 columns fill 20
        // bits; keys stay unique only for binary values and at most 64 columns.
        for (const auto& entry : source.columns()) key = key * 2 + static_cast<std::uint64_t>(entry.second[i]);
        seen.insert(key);
      }
      benchmark::DoNotOptimize(seen.size());
    });
  }
  state.counters["x_baseline"] = ours / baseline;
}
// The iteration count is chosen during static initialization, so the smoke variable must be set
// before the program starts.
BENCHMARK(BM_Aggregate)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));

void BM_EvaluateSolution(benchmark::State& state) {
  constexpr std::size_t kVars = 1000, kConstraints = 100, kSamples = 10000;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  Model model("bench", Sense::Minimize);
  std::vector<VarRef> x;
  for (std::size_t i = 0; i < kVars; ++i) x.push_back(model.add_var("x" + std::to_string(i), Vtype::Binary, std::nullopt));
  Expression objective(model.environment());
  // Row-major matrix with only the entries i < j filled: 1000 * 999 / 2 = 499500 products, the
  // same coefficients the objective receives.
  std::vector<double> dense(kVars * kVars, 0.0);
  for (std::size_t i = 0; i < kVars; ++i) {
    for (std::size_t j = i + 1; j < kVars; ++j) {
      const double c = unit(rng);
      dense[i * kVars + j] = c;
      objective += (x[i] * x[j]) * c;
    }
  }
  model.set_objective(std::move(objective));
  std::vector<std::vector<double>> rows_of_constraints(kConstraints, std::vector<double>(kVars));
  for (std::size_t k = 0; k < kConstraints; ++k) {
    Expression lhs(model.environment());
    for (std::size_t i = 0; i < kVars; ++i) {
      const double c = unit(rng);
      // The dense copy and the expression must get the same coefficient, or the two sides would
      // evaluate different constraints.
      rows_of_constraints[k][i] = c;
      lhs += x[i] * c;
    }
    model.constraints().add_constraint(Constraint(std::move(lhs), 0.0, tessaro_types::Comparator::Le));
  }
  Solution samples;
  samples.set_counts(std::vector<std::uint64_t>(kSamples, 1));
  // Held by variable first, then by sample, so values[i] can be handed over as one whole column.
  std::vector<std::vector<double>> values(kVars, std::vector<double>(kSamples));
  for (std::size_t i = 0; i < kVars; ++i) {
    for (auto& v : values[i]) v = static_cast<double>(rng() & 1u);
    samples.add_binary(x[i].name(), values[i]);
  }

  double ours = 0.0, baseline = 0.0;
  for (auto _ : state) {
    ours += seconds_of([&] { benchmark::DoNotOptimize(model.evaluate_solution(samples).obj_values()->data()); });
    baseline += seconds_of([&] {
      std::vector<double> row(kVars);
      double total = 0.0;
      for (std::size_t s = 0; s < kSamples; ++s) {
        // Gathers one sample from the per-variable columns, so that the dot products below read
        // contiguous memory. This gathering counts towards the baseline's time.
        for (std::size_t i = 0; i < kVars; ++i) row[i] = values[i][s];
        for (std::size_t i = 0; i < kVars; ++i) {
          if (row[i] == 0.0) continue;  // the baseline may skip what a sparse sample allows
          const double* r = &dense[i * kVars];
          double acc = 0.0;
          // Starts past the diagonal because only that part of the matrix is filled. row[i] is 1
          // here, so the sum needs no factor for it; values other than 0 and 1 would.
          for (std::size_t j = i + 1; j < kVars; ++j) acc += r[j] * row[j];
          total += acc;
        }
        for (const auto& c : rows_of_constraints) {
          double acc = 0.0;
          for (std::size_t i = 0; i < kVars; ++i) acc += c[i] * row[i];
          // Mixing constraint sums into the objective's total has no meaning as a result; it only
          // gives the work a use that the compiler must keep.
          total += acc;
        }
      }
      benchmark::DoNotOptimize(total);
    });
  }
  state.counters["x_baseline"] = ours / baseline;
}
BENCHMARK(BM_EvaluateSolution)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(1));

}  // namespace
