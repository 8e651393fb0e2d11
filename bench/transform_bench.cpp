// The built-in analyses and the change-sense pass against plain loops measured in the same run:
//
// - MaxBiasAnalysis::run on an objective of n terms (a third each linear, quadratic and cubic)
//   against a hand-written loop over the expression's three stores ("x_store_loop", near 1
//   expected) and against a loop over the same coefficients copied into one vector
//   ("x_flat_vector": what walking the stores costs beyond contiguous memory); "ns_per_term"
//   from 10^5 to 10^6 terms;
// - MinValueForConstraintAnalysis::run on 10^4 constraints of 100 terms against a hand-written
//   loop over the left-hand sides' stores into a vector of sums ("x_store_loop"; the analysis also
//   copies each key into its map) and against a loop over the same coefficients held in one
//   vector per constraint ("x_flat_vector");
// - ChangeSensePass through a PassManager (validation, the record entry, the compressed two-byte
//   artifact) against Expression::scale(-1.0) of the objective alone ("x_scale"; "extra_us" is what
//   the frame adds, which should not grow with the model).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/constraint.hpp"
#include "core/model.hpp"
#include "seconds_of.hpp"
#include "smoke.hpp"
#include "transform/analysis/max_bias.hpp"
#include "transform/analysis/min_val_in_constr.hpp"
#include "transform/transformation/change_sense/pass.hpp"
#include "transpiler/manager.hpp"

namespace {

using tessaro_core::Model;
using tessaro_core::VarId;
using tessaro_types::Sense;

const tessaro_transpiler::AnalysisManager kNoResults;

// An objective of `terms` terms over terms/3 + 2 integers: x_i, x_i x_{i+1}, x_i x_{i+1} x_{i+2}.
Model objective_model(std::size_t terms) {
  Model model("bench", Sense::Maximize);
  const std::size_t vars = terms / 3 + 2;
  for (std::size_t k = 0; k < vars; ++k) {
    model.add_var("x" + std::to_string(k), tessaro_types::Vtype::Integer, std::nullopt);
  }
  tessaro_core::Expression& objective = model.objective();
  for (std::size_t made = 0; made < terms; ++made) {
    const VarId i = static_cast<VarId>(made / 3);
    const double bias = (made % 2 == 0 ? 1.0 : -1.0) * static_cast<double>(1 + made % 97);
    switch (made % 3) {
      case 0:
        objective.add_linear(i, bias);
        break;
      case 1:
        objective.add_quadratic(i, i + 1, bias);
        break;
      default: {
        const VarId ids[] = {i, i + 1, i + 2};
        objective.add_higher_order(ids, bias);
      }
    }
  }
  model.settle();
  return model;
}

// The coefficients of an expression's terms, in one vector.
std::vector<double> coefficients(const tessaro_core::Expression& e) {
  std::vector<double> out;
  e.for_each_item([&out](const tessaro_core::TermView& term) {
    if (!term.ids.empty()) out.push_back(term.bias);
    return true;
  });
  return out;
}

void BM_MaxBias(benchmark::State& state) {
  const std::size_t terms = static_cast<std::size_t>(state.range(0));
  const Model model = objective_model(terms);
  const std::vector<double> plain = coefficients(model.objective());
  const tessaro_core::Expression& objective = model.objective();
  double ours = 0.0, stores = 0.0, flat = 0.0;
  for (auto _ : state) {
    ours += seconds_of([&] {
      benchmark::DoNotOptimize(tessaro_transform::analysis::MaxBiasAnalysis().run(
          model, tessaro_transpiler::PassContext(kNoResults)));
    });
    stores += seconds_of([&] {
      double max = 0.0;
      const auto take = [&max](double bias) {
        const double magnitude = std::fabs(bias);
        if (magnitude > max) max = magnitude;
      };
      for (const auto& term : objective.linear_store().terms()) take(term.bias);
      for (const auto& row : objective.quadratic_store()->rows()) {
        for (const auto& column : row.neighborhood.terms()) take(column.bias);
      }
      for (const auto& [ids, bias] : *objective.higher_order_store()) take(bias);
      benchmark::DoNotOptimize(max);
    });
    flat += seconds_of([&] {
      double max = 0.0;
      for (const double bias : plain) {
        const double magnitude = std::fabs(bias);
        if (magnitude > max) max = magnitude;
      }
      benchmark::DoNotOptimize(max);
    });
  }
  state.counters["x_store_loop"] = ours / stores;
  state.counters["x_flat_vector"] = ours / flat;
  state.counters["ns_per_term"] = ours / static_cast<double>(state.iterations()) / static_cast<double>(terms) * 1e9;
}
BENCHMARK(BM_MaxBias)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(20));

void BM_MinValueForConstraint(benchmark::State& state) {
  constexpr std::size_t kConstraints = 10000, kTerms = 100, kVars = 1000;
  Model model("bench", Sense::Minimize);
  for (std::size_t k = 0; k < kVars; ++k) {
    model.add_var("x" + std::to_string(k), tessaro_types::Vtype::Binary, std::nullopt);
  }
  std::vector<std::vector<double>> plain;
  for (std::size_t c = 0; c < kConstraints; ++c) {
    tessaro_core::Expression lhs(model.environment());
    for (std::size_t t = 0; t < kTerms; ++t) {
      lhs.add_linear(static_cast<VarId>((c * 7 + t * 13) % kVars), (t % 3 == 0 ? -1.0 : 1.0) * static_cast<double>(t + 1));
    }
    lhs.settle();
    plain.push_back(coefficients(lhs));
    model.constraints().add_constraint(
        tessaro_core::Constraint(std::move(lhs), 1.0, tessaro_types::Comparator::Le, "c" + std::to_string(c)));
  }
  double ours = 0.0, stores = 0.0, flat = 0.0;
  for (auto _ : state) {
    ours += seconds_of([&] {
      benchmark::DoNotOptimize(tessaro_transform::analysis::MinValueForConstraintAnalysis().run(
          model, tessaro_transpiler::PassContext(kNoResults)));
    });
    stores += seconds_of([&] {
      std::vector<double> sums;
      sums.reserve(model.constraints().size());
      for (const auto& [key, constraint] : model.constraints()) {
        double sum = -0.0;
        for (const auto& term : constraint.lhs().linear_store().terms()) {
          if (term.bias < 0.0) sum += term.bias;
        }
        sums.push_back(sum);
      }
      benchmark::DoNotOptimize(sums);
    });
    flat += seconds_of([&] {
      std::vector<double> sums(plain.size());
      for (std::size_t c = 0; c < plain.size(); ++c) {
        double sum = -0.0;
        for (const double bias : plain[c]) {
          if (bias < 0.0) sum += bias;
        }
        sums[c] = sum;
      }
      benchmark::DoNotOptimize(sums);
    });
  }
  state.counters["x_store_loop"] = ours / stores;
  state.counters["x_flat_vector"] = ours / flat;
}
BENCHMARK(BM_MinValueForConstraint)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(20));

void BM_ChangeSenseRun(benchmark::State& state) {
  const tessaro_transpiler::PassManager manager = tessaro_transpiler::PassManager().add_step(
      tessaro_transform::into_step(tessaro_transform::transformation::change_sense::ChangeSensePass(Sense::Minimize)));
  Model model = objective_model(static_cast<std::size_t>(state.range(0)));
  double run = 0.0, scale = 0.0;
  for (auto _ : state) {
    model.set_sense(Sense::Maximize);
    run += seconds_of([&] {
      tessaro_transpiler::TransformationOutput out = manager.run(std::move(model));
      model = std::move(out.model);
      benchmark::DoNotOptimize(out.record);
    });
    scale += seconds_of([&] { model.objective().scale(-1.0); });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["x_scale"] = run / scale;
  state.counters["extra_us"] = (run - scale) / n * 1e6;
}
BENCHMARK(BM_ChangeSenseRun)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(20));

// The part of that constant which is the artifact's bytes: a two-byte message, compressed.
void BM_ChangeSenseArtifactSerialize(benchmark::State& state) {
  const tessaro_transform::transformation::change_sense::ChangeSensePassArtifact artifact{true};
  for (auto _ : state) benchmark::DoNotOptimize(artifact.serialize());
}
BENCHMARK(BM_ChangeSenseArtifactSerialize)->Unit(benchmark::kMicrosecond);

}  // namespace
