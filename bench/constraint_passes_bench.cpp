// The integer-to-binary, ge-to-le, le-to-eq and equality-penalty passes against copies measured in
// the same run ("x_copy": the pass against Model::deep_clone of its output, or of its input where
// that is larger; "ns_per_term" should stay flat between the two sizes, a factor 2 apart):
//
// - IntegerToBinaryPass on n integers of ranges 1 to 7 in an objective of 10n terms (n linear,
//   9n quadratic);
// - GeToLeConstraintsPass and LeToEqConstraintsPass (the minimum values computed beforehand) on m
//   constraints of 100 terms over 10^5 binaries;
// - EqualityConstraintsToQuadraticPenaltyPass on m equalities of 10 terms over 10^5 binaries;
// - the backward steps of integer-to-binary (1000 samples over n binaries, three per integer) and
//   le-to-eq (1000 samples, m slack columns beside 100 binaries), against Solution::aggregate of the
//   same solution alone ("x_aggregate").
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
#include "transform/analysis/max_bias.hpp"
#include "transform/analysis/min_val_in_constr.hpp"
#include "transform/transformation/eq_constr_to_quad_pen/pass.hpp"
#include "transform/transformation/ge_to_le/pass.hpp"
#include "transform/transformation/integer_to_binary/pass.hpp"
#include "transform/transformation/le_to_eq/pass.hpp"

namespace {

using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::VarId;
using tessaro_core::solution::Solution;
using tessaro_transform::analysis::MaxBiasAnalysis;
using tessaro_transform::analysis::MinValueForConstraintAnalysis;
using tessaro_transform::transformation::eq_constr_to_quad_pen::EqualityConstraintsToQuadraticPenaltyPass;
using tessaro_transform::transformation::ge_to_le::GeToLeConstraintsPass;
using tessaro_transform::transformation::integer_to_binary::IntegerToBinaryArtifact;
using tessaro_transform::transformation::integer_to_binary::IntegerToBinaryPass;
using tessaro_transform::transformation::le_to_eq::LeToEqConstraintsArtifact;
using tessaro_transform::transformation::le_to_eq::LeToEqConstraintsPass;
using tessaro_transpiler::AnalysisManager;
using tessaro_transpiler::PassContext;
using tessaro_types::Comparator;
using tessaro_types::Vtype;

// Variables are added to a new model in order, and the terms below use the positions 0 to
// kBinaries - 1 directly as ids.
constexpr std::size_t kBinaries = 100000;


// Variables come first, because add_random_terms addresses them by the ids 0 to n - 1. It skips
// draws that pick the same variable twice, so slightly fewer than 9n quadratic terms are added.
Model integer_model(std::size_t n) {
  std::mt19937_64 rng(5);
  Model model;
  for (std::size_t k = 0; k < n; ++k) {
    // The remainder is cast to int before the subtraction, as 0 - 2 in the generator's unsigned
    // type would wrap. Lower bounds run from -2 to 2; a lower bound of -2 with a drawn range of 3
    // gives the bounds -2 and 1.
    const double lower = static_cast<double>(static_cast<int>(rng() % 5) - 2);
    model.add_var("n" + std::to_string(k), Vtype::Integer,
                  tessaro_types::LazyBounds{lower, lower + static_cast<double>(1 + rng() % 7)});
  }
  add_random_terms(model.objective(), n, 9 * n, rng);
  return model;
}

// m constraints of `terms` linear terms over 10^5 binaries, comparators as given.
Model constrained_model(std::size_t m, int terms, Comparator comparator) {
  std::mt19937_64 rng(9);
  Model model;
  for (std::size_t k = 0; k < kBinaries; ++k) model.add_var("x" + std::to_string(k), Vtype::Binary, std::nullopt);
  // Every tenth variable gets an objective term, 10,000 in all, so the constraints dominate the
  // model's size.
  for (std::size_t k = 0; k < kBinaries; k += 10) model.objective().add_linear(static_cast<VarId>(k), random_bias(rng));
  model.settle();
  for (std::size_t c = 0; c < m; ++c) {
    Expression lhs(model.environment());
    // A variable may be drawn twice, so a constraint can have fewer than `terms` distinct ones.
    // Coefficients are whole numbers from 1 to 5, so over binaries the smallest left-hand side is
    // 0. With right-hand sides from 0 to 49, every Le constraint can be met, and the gap between
    // its right-hand side and that minimum is a whole number from 0 to 49.
    for (int t = 0; t < terms; ++t) lhs.add_linear(static_cast<VarId>(rng() % kBinaries), static_cast<double>(1 + rng() % 5));
    model.constraints().add_constraint(
        tessaro_core::Constraint(std::move(lhs), static_cast<double>(rng() % 50), comparator), "c" + std::to_string(c));
  }
  return model;
}

// Runs forward on a fresh deep clone each iteration (the clone not timed) and deep-clones the
// larger of the input and the output for the baseline.
template <class Forward>
void run_against_clone(benchmark::State& state, const Model& model, Forward forward) {
  double pass = 0.0, copy = 0.0;
  std::size_t terms = terms_of(model);
  for (auto _ : state) {
    // The pass changes the model in place, so running it again on the same one would time a model
    // that is already transformed.
    Model work = model.deep_clone();
    pass += seconds_of([&] { forward(work); });
    // Counting visits every term, so it is kept outside both timed spans.
    const std::size_t out_terms = terms_of(work);
    const Model& larger = out_terms > terms ? work : model;
    copy += seconds_of([&] { benchmark::DoNotOptimize(larger.deep_clone()); });
    terms = std::max(terms, out_terms);
  }
  // Both sums cover the same iterations, so their ratio needs no division by the count, while the
  // per-term figure does: 1.5 s over 3 iterations and 10^6 terms gives 500 ns.
  state.counters["x_copy"] = pass / copy;
  state.counters["ns_per_term"] = pass / static_cast<double>(state.iterations()) / static_cast<double>(terms) * 1e9;
}

void BM_IntegerToBinaryForward(benchmark::State& state) {
  const Model model = integer_model(static_cast<std::size_t>(state.range(0)));
  // This pass is run with an empty set of analysis results.
  const AnalysisManager none;
  run_against_clone(state, model, [&](Model& work) { benchmark::DoNotOptimize(IntegerToBinaryPass().forward(work, PassContext(none))); });
}
// The smaller size must stay first, since the smoke run takes only the first benchmark of each
// family. The second doubles it, so that equal ns_per_term figures mean linear growth.
BENCHMARK(BM_IntegerToBinaryForward)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));

void BM_GeToLe(benchmark::State& state) {
  // Every constraint is Ge, so none is left out of the conversion; at the smaller size they hold
  // about 10^6 terms.
  const Model model = constrained_model(static_cast<std::size_t>(state.range(0)), 100, Comparator::Ge);
  const AnalysisManager none;
  run_against_clone(state, model, [&](Model& work) { GeToLeConstraintsPass().forward(work, PassContext(none)); });
}
BENCHMARK(BM_GeToLe)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));

void BM_LeToEq(benchmark::State& state) {
  const Model model = constrained_model(static_cast<std::size_t>(state.range(0)), 100, Comparator::Le);
  AnalysisManager cache;
  // The analysis runs once, before any timing, and is stored under its own key in the manager that
  // the pass is later given. One result serves all iterations because each starts from a clone of
  // the model it was computed on.
  cache.insert(std::string(MinValueForConstraintAnalysis::kKey), MinValueForConstraintAnalysis().run(model, PassContext(cache)));
  run_against_clone(state, model, [&](Model& work) { benchmark::DoNotOptimize(LeToEqConstraintsPass().forward(work, PassContext(cache))); });
}
BENCHMARK(BM_LeToEq)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));

void BM_EqualityPenalty(benchmark::State& state) {
  // Constraints are kept to 10 terms because squaring multiplies them out: 10 distinct variables
  // give 45 pairs, so 100,000 constraints add up to 4.5 million products before equal pairs are
  // merged.
  const Model model = constrained_model(static_cast<std::size_t>(state.range(0)), 10, Comparator::Eq);
  AnalysisManager cache;
  // As with the minimum values above, the result is computed on the unchanged model and left out
  // of the timing.
  cache.insert(std::string(MaxBiasAnalysis::kKey), MaxBiasAnalysis().run(model, PassContext(cache)));
  run_against_clone(state, model, [&](Model& work) { EqualityConstraintsToQuadraticPenaltyPass(2.0).forward(work, PassContext(cache)); });
}
BENCHMARK(BM_EqualityPenalty)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));

// Each column added to a solution needs this many values, one for each entry of the counts.
constexpr std::size_t kRows = 1000;

// Advances the caller's generator, so successive columns differ while a rerun from the same seed
// repeats them.
std::vector<double> random_bits(std::mt19937_64& rng) {
  std::vector<double> values(kRows);
  for (double& v : values) v = static_cast<double>(rng() % 2);
  return values;
}

// The backward step consumes its solution and aggregate alters its own in place, so each gets a
// new copy, made outside the timing. Destroying the solution that `backward` returns falls inside
// its timed span. `values` only scales ns_per_value.
template <class Backward>
void run_against_aggregate(benchmark::State& state, const Solution& solution, std::size_t values, Backward backward) {
  double pass = 0.0, alone = 0.0;
  for (auto _ : state) {
    Solution work = solution;
    pass += seconds_of([&] { benchmark::DoNotOptimize(backward(std::move(work))); });
    Solution plain = solution;
    alone += seconds_of([&] { plain.aggregate(); });
  }
  state.counters["x_aggregate"] = pass / alone;
  state.counters["ns_per_value"] = pass / static_cast<double>(state.iterations()) / static_cast<double>(values) * 1e9;
}

void BM_IntegerToBinaryBackward(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::mt19937_64 rng(13);
  Solution solution;
  solution.set_counts(std::vector<std::uint64_t>(kRows, 1));
  IntegerToBinaryArtifact artifact;
  // Rounds up to whole integers: n = 10000 gives 3334 of them with 10002 binary columns.
  for (std::size_t k = 0; k * 3 < n; ++k) {
    const std::string name = "n" + std::to_string(k);
    IntegerToBinaryArtifact::Weights& weights = artifact.varmap[name];
    for (std::uint64_t i = 0; i < 3; ++i) {
      const std::string binary = name + "_b" + std::to_string(i);
      solution.add_binary(binary, random_bits(rng));
      // The weights are 1, 2 and 2. Their sum is 5 instead of the 7 that 1, 2 and 4 would give, so
      // with the offset of -2 the integer spans -2 to 3; the bits 1, 0, 1 stand for 1 + 2 - 2 = 1.
      weights[binary] = i == 2 ? 2 : std::uint64_t{1} << i;
    }
    artifact.offsetmap[name] = -2;
  }
  run_against_aggregate(state, solution, n * kRows,
                        [&](Solution work) { return IntegerToBinaryPass::backward(artifact, std::move(work)); });
}
BENCHMARK(BM_IntegerToBinaryBackward)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));

void BM_LeToEqBackward(benchmark::State& state) {
  const std::size_t m = static_cast<std::size_t>(state.range(0));
  std::mt19937_64 rng(17);
  Solution solution;
  solution.set_counts(std::vector<std::uint64_t>(kRows, 1));
  // A hundred random bits make two equal rows among the 1000 samples practically impossible, even
  // once the slack columns are disregarded.
  for (int k = 0; k < 100; ++k) solution.add_binary("x" + std::to_string(k), random_bits(rng));
  LeToEqConstraintsArtifact artifact;
  std::vector<double> slack(kRows);
  for (std::size_t k = 0; k < m; ++k) {
    // Slack values run from 0 to 49, the same span as the gaps that constrained_model leaves in
    // its Le constraints.
    for (double& v : slack) v = static_cast<double>(rng() % 50);
    artifact.slackvars.push_back("slack_c" + std::to_string(k));
    // The column takes its name from the artifact's list, so the two cannot drift apart; the
    // backward step has only these names to tell slack columns from the binaries.
    solution.add_integer(artifact.slackvars.back(), slack);
  }
  // Counts the binaries as well as the slack: m = 10000 gives 10,100 columns and 10.1 million
  // values.
  run_against_aggregate(state, solution, (m + 100) * kRows,
                        [&](Solution work) { return LeToEqConstraintsPass::backward(artifact, std::move(work)); });
}
BENCHMARK(BM_LeToEqBackward)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));

}  // namespace
