// The ready-made pipeline "constrained-to-unconstrained" against copies measured in the same run:
//
// - a whole run in a PassManager on n binaries with an objective of 8n terms (n linear, 7n
//   quadratic) and n/10 constraints of 20 terms, half <= and half >=, against Model::deep_clone
//   of the output model ("x_copy"; "ns_per_output_term" should stay flat from n = 10^5 to 2·10^5);
// - the record's backward of 10^4 random samples of the output model against Solution::aggregate
//   of the same solution ("x_aggregate"). The output of the large model has over 1.5·10^5 columns,
//   so 10^4 samples of it would take some 12 GB; this one runs on n = 1000 and 2000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "core/constraint.hpp"
#include "core/model.hpp"
#include "model_terms.hpp"
#include "seconds_of.hpp"
#include "smoke.hpp"
#include "transform/pipelines/to_unconstrained_binary.hpp"
#include "transform/register.hpp"
#include "transpiler/manager.hpp"

namespace {

using tessaro_core::Model;
using tessaro_core::VarId;
using tessaro_core::solution::Solution;
using tessaro_transform::pipelines::ToUnconstrainedBinaryPipeline;
using tessaro_transpiler::PassManager;
using tessaro_transpiler::TransformationOutput;
using tessaro_types::Comparator;
using tessaro_types::Vtype;

Model constrained_model(std::size_t n) {
  std::mt19937_64 rng(13);
  Model model;
  for (std::size_t k = 0; k < n; ++k) model.add_var("x" + std::to_string(k), Vtype::Binary, std::nullopt);
  add_random_terms(model.objective(), n, 7 * n, rng);
  const auto any = [&] { return static_cast<VarId>(rng() % n); };
  for (std::size_t c = 0; c < n / 10; ++c) {
    tessaro_core::Expression lhs(model.environment());
    for (int t = 0; t < 20; ++t) lhs.add_linear(any(), static_cast<double>(1 + rng() % 5));
    model.constraints().add_constraint(
        tessaro_core::Constraint(std::move(lhs), 20.0, c % 2 == 0 ? Comparator::Le : Comparator::Ge));
  }
  return model;
}

TransformationOutput run_pipeline(const Model& model) {
  return PassManager().add_pipeline(ToUnconstrainedBinaryPipeline::create(2.0)).run(model.deep_clone());
}

void BM_ConstrainedToUnconstrained(benchmark::State& state) {
  tessaro_transform::register_backward();
  const Model model = constrained_model(static_cast<std::size_t>(state.range(0)));
  double run = 0.0, copy = 0.0;
  std::size_t output_terms = 0;
  for (auto _ : state) {
    Model input = model.deep_clone();
    PassManager manager = PassManager().add_pipeline(ToUnconstrainedBinaryPipeline::create(2.0));
    std::optional<TransformationOutput> out;
    run += seconds_of([&] { out.emplace(manager.run(std::move(input))); });
    copy += seconds_of([&] { benchmark::DoNotOptimize(out->model.deep_clone()); });
    output_terms = terms_of(out->model);
  }
  state.counters["x_copy"] = run / copy;
  state.counters["output_terms"] = static_cast<double>(output_terms);
  state.counters["ns_per_output_term"] =
      run / static_cast<double>(state.iterations()) / static_cast<double>(output_terms) * 1e9;
}
BENCHMARK(BM_ConstrainedToUnconstrained)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(2));

void BM_ConstrainedToUnconstrainedBackward(benchmark::State& state) {
  tessaro_transform::register_backward();
  const TransformationOutput out = run_pipeline(constrained_model(static_cast<std::size_t>(state.range(0))));
  const Solution samples = Solution::from_random(10000, 17, out.model.environment());
  double backward = 0.0, aggregate = 0.0;
  for (auto _ : state) {
    Solution work = samples;
    backward += seconds_of([&] { benchmark::DoNotOptimize(out.record.backward(std::move(work))); });
    Solution again = samples;
    aggregate += seconds_of([&] { again.aggregate(); });
    benchmark::DoNotOptimize(again);
  }
  state.counters["x_aggregate"] = backward / aggregate;
  state.counters["columns"] = static_cast<double>(samples.num_columns());
}
BENCHMARK(BM_ConstrainedToUnconstrainedBackward)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));

}  // namespace
