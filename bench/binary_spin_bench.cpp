// The binary-spin and reduce-inverted-binary passes against copies measured in the same run
// ("x_copy": the pass over Model::deep_clone of the same model, or over a copy of the solution;
// "ns_per_term" should stay flat from 10^5 to 2·10^5 variables):
//
// - BinarySpinPass to Binary on n spins with 9n random quadratic and n linear objective terms and
//   1000 linear constraints of 100 terms (each run on a fresh deep clone, the clone not timed);
// - ReduceInvertedBinaryPass on n binaries, half of them with their inverted partner, in 10n
//   quadratic terms of which half hold an inverted binary;
// - BinarySpinPass::backward of 100 samples over n binary columns against copying the solution.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/constraint.hpp"
#include "core/model.hpp"
#include "model_terms.hpp"
#include "seconds_of.hpp"
#include "smoke.hpp"
#include "transform/transformation/binary_spin/pass.hpp"
#include "transform/transformation/reduce_inverted_bin/pass.hpp"

namespace {

using tessaro_core::Model;
using tessaro_core::VarId;
using tessaro_core::solution::Solution;
using tessaro_transform::transformation::binary_spin::BinarySpinPass;
using tessaro_transform::transformation::binary_spin::BinarySpinPassArtifact;
using tessaro_transform::transformation::reduce_inverted_bin::ReduceInvertedBinaryPass;
using tessaro_types::Vtype;

const tessaro_transpiler::AnalysisManager kNoResults;

Model spin_model(std::size_t n) {
  std::mt19937_64 rng(7);
  Model model;
  for (std::size_t k = 0; k < n; ++k) model.add_var("s" + std::to_string(k), Vtype::Spin, std::nullopt);
  add_random_terms(model.objective(), n, 9 * n, rng);
  const auto any = [&] { return static_cast<VarId>(rng() % n); };
  for (int c = 0; c < 1000; ++c) {
    tessaro_core::Expression lhs(model.environment());
    for (int t = 0; t < 100; ++t) lhs.add_linear(any(), random_bias(rng));
    model.constraints().add_constraint(
        tessaro_core::Constraint(std::move(lhs), 1.0, tessaro_types::Comparator::Le, "c" + std::to_string(c)));
  }
  return model;
}

Model inverted_model(std::size_t n) {
  std::mt19937_64 rng(11);
  Model model;
  std::vector<VarId> plain, inverted;
  for (std::size_t k = 0; k < n; ++k) {
    const tessaro_core::VarRef x = model.add_var("b" + std::to_string(k), Vtype::Binary, std::nullopt);
    plain.push_back(x.id());
    if (k % 2 == 0) inverted.push_back((~x).id());
  }
  tessaro_core::Expression& objective = model.objective();
  for (std::size_t k = 0; k < 10 * n; ++k) {
    const VarId i = k % 2 == 0 ? inverted[rng() % inverted.size()] : plain[rng() % plain.size()];
    const VarId j = plain[rng() % plain.size()];
    objective.add_quadratic(i, j, static_cast<double>(1 + rng() % 5));
  }
  model.settle();
  return model;
}

template <class Pass>
void run_against_clone(benchmark::State& state, const Model& model, const Pass& pass) {
  double forward = 0.0, copy = 0.0;
  for (auto _ : state) {
    Model work = model.deep_clone();
    forward += seconds_of([&] { benchmark::DoNotOptimize(pass.forward(work, tessaro_transpiler::PassContext(kNoResults))); });
    copy += seconds_of([&] { benchmark::DoNotOptimize(model.deep_clone()); });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["x_copy"] = forward / copy;
  state.counters["ns_per_term"] = forward / n / static_cast<double>(terms_of(model)) * 1e9;
}

void BM_BinarySpinForward(benchmark::State& state) {
  const Model model = spin_model(static_cast<std::size_t>(state.range(0)));
  run_against_clone(state, model, BinarySpinPass(Vtype::Binary));
}
BENCHMARK(BM_BinarySpinForward)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(5));

void BM_ReduceInvertedBinary(benchmark::State& state) {
  const Model model = inverted_model(static_cast<std::size_t>(state.range(0)));
  run_against_clone(state, model, ReduceInvertedBinaryPass());
}
BENCHMARK(BM_ReduceInvertedBinary)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(5));

void BM_BinarySpinBackward(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  constexpr std::size_t kRows = 100;
  std::mt19937_64 rng(3);
  Solution solution;
  solution.set_counts(std::vector<std::uint64_t>(kRows, 1));
  BinarySpinPassArtifact artifact;
  artifact.old_vtype = Vtype::Spin;
  artifact.new_vtype = Vtype::Binary;
  std::vector<double> values(kRows);
  for (std::size_t k = 0; k < n; ++k) {
    for (double& v : values) v = static_cast<double>(rng() % 2);
    solution.add_binary("x_s" + std::to_string(k), values);
    artifact.names["s" + std::to_string(k)] = "x_s" + std::to_string(k);
  }
  double backward = 0.0, copy = 0.0;
  for (auto _ : state) {
    Solution work = solution;
    backward += seconds_of([&] { benchmark::DoNotOptimize(BinarySpinPass::backward(artifact, std::move(work))); });
    copy += seconds_of([&] { benchmark::DoNotOptimize(Solution(solution)); });
  }
  state.counters["x_copy"] = backward / copy;
  state.counters["ns_per_value"] = backward / static_cast<double>(state.iterations()) / static_cast<double>(n * kRows) * 1e9;
}
BENCHMARK(BM_BinarySpinBackward)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(5));

}  // namespace
