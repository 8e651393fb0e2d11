// PassManager::run of five constant-time passes, one of each kind (set the sense, store a float,
// a meta-analysis, a branch of one step, a composite), against one Model::deep_clone of the same
// model measured in the same run ("x_deep_clone"). The run moves the model through its steps and
// shares the cache's values, so its time ("run_us") should stay flat as the model grows while the
// copy grows with it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "smoke.hpp"
#include "transpiler/manager.hpp"

namespace {

using namespace tessaro_transpiler;
using tessaro_core::Model;
using tessaro_types::Sense;

const std::vector<std::string> kNoKeys;

class SetSense final : public ErasedTransformPass {
 public:
  std::string_view id() const override { return "bench::set-sense"; }
  std::string_view name() const override { return "set-sense"; }
  std::span<const std::string> requires_() const override { return kNoKeys; }
  std::span<const std::string> invalidates() const override { return kNoKeys; }
  ErasedArtifact run(Model& model, const PassContext&) const override {
    model.set_sense(model.sense() == Sense::Minimize ? Sense::Maximize : Sense::Minimize);
    return {"bench::set-sense", {}};
  }
  std::string display() const override { return "set-sense"; }
  AnyRef as_any() const override { return AnyRef(*this); }
};

class StoreFloat final : public ErasedAnalysisPass {
 public:
  std::string_view name() const override { return "store-float"; }
  std::string_view key() const override { return "bench::float"; }
  std::span<const std::string> requires_() const override { return kNoKeys; }
  void run(const Model& model, const PassContext&, AnalysisManager& cache) const override {
    cache.insert("bench::float", model.objective().offset());
  }
  std::string display() const override { return "store-float"; }
  AnyRef as_any() const override { return AnyRef(*this); }
};

class CountSteps final : public ErasedMetaAnalysisPass {
 public:
  std::string_view name() const override { return "count-steps"; }
  std::string_view key() const override { return "bench::steps"; }
  void run(std::span<const PipelineStep> steps, AnalysisManager& cache) const override {
    cache.insert("bench::steps", steps.size());
  }
  std::string display() const override { return "count-steps"; }
  AnyRef as_any() const override { return AnyRef(*this); }
};

class OneStepBranch final : public ErasedControlFlowPass {
 public:
  std::string_view name() const override { return "one-step"; }
  std::span<const std::string> requires_() const override { return kNoKeys; }
  std::span<const std::string> provides() const override { return kNoKeys; }
  std::span<const std::string> invalidates() const override { return kNoKeys; }
  ControlFlowBranch run(const Model&, const PassContext&) const override { return {"then", {PipelineStep(step_)}}; }
  std::string display() const override { return "one-step"; }
  AnyRef as_any() const override { return AnyRef(*this); }

 private:
  std::shared_ptr<const ErasedTransformPass> step_ = std::make_shared<const SetSense>();
};

class StoreAndFlip final : public ErasedCompositePass {
 public:
  std::string_view id() const override { return "bench::store-and-flip"; }
  std::string_view name() const override { return "store-and-flip"; }
  std::span<const std::string> requires_() const override { return kNoKeys; }
  std::string_view provides() const override { return "bench::composite"; }
  std::span<const std::string> invalidates() const override { return kNoKeys; }
  ErasedArtifact run(Model& model, const PassContext& context, AnalysisManager& cache) const override {
    cache.insert("bench::composite", context.fetch<double>("bench::float"));
    model.set_sense(model.sense() == Sense::Minimize ? Sense::Maximize : Sense::Minimize);
    return {"bench::store-and-flip", {}};
  }
  std::string display() const override { return "store-and-flip"; }
  AnyRef as_any() const override { return AnyRef(*this); }
};

// `terms` quadratic terms over 2000 binaries (pairs in row order), so both sizes share one
// environment size and differ in their objective.
Model model_of(std::size_t terms) {
  Model model("bench", Sense::Minimize);
  constexpr tessaro_core::VarId kVars = 2000;
  for (tessaro_core::VarId k = 0; k < kVars; ++k) {
    model.add_var("x" + std::to_string(k), tessaro_types::Vtype::Binary, std::nullopt);
  }
  std::size_t made = 0;
  for (tessaro_core::VarId i = 0; i < kVars && made < terms; ++i) {
    for (tessaro_core::VarId j = i + 1; j < kVars && made < terms; ++j, ++made) {
      model.objective().add_quadratic(i, j, 1.0 + static_cast<double>(made % 7));
    }
  }
  model.settle();
  return model;
}

template <typename F>
double seconds_of(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PassManagerRun(benchmark::State& state) {
  const PassManager manager = PassManager()
                                  .add_step(PipelineStep(std::make_shared<const SetSense>()))
                                  .add_step(PipelineStep(std::make_shared<const StoreFloat>()))
                                  .add_step(PipelineStep(std::make_shared<const CountSteps>()))
                                  .add_step(PipelineStep(std::make_shared<const OneStepBranch>()))
                                  .add_step(PipelineStep(std::make_shared<const StoreAndFlip>()));
  Model model = model_of(static_cast<std::size_t>(state.range(0)));
  double run = 0.0, clone = 0.0;
  for (auto _ : state) {
    run += seconds_of([&] {
      TransformationOutput out = manager.run(std::move(model));
      model = std::move(out.model);
      benchmark::DoNotOptimize(out.record);
    });
  }
  // The copies after the runs, as many: interleaved, each copy's megabytes would leave the next
  // run to start on cold caches and measure those rather than the run. A copy is released outside
  // the timing, as the run's record and cache are not.
  for (std::int64_t i = 0; i < state.iterations(); ++i) {
    std::optional<Model> copy;
    clone += seconds_of([&] { copy.emplace(model.deep_clone()); });
    benchmark::DoNotOptimize(copy);
  }
  state.counters["x_deep_clone"] = run / clone;
  state.counters["run_us"] = run / static_cast<double>(state.iterations()) * 1e6;
  state.counters["clone_us"] = clone / static_cast<double>(state.iterations()) * 1e6;
}
BENCHMARK(BM_PassManagerRun)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->Iterations(fixed_iterations(50));

}  // namespace
