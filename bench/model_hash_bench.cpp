// The model hash against SipHash streamed over the same number of bytes in 64 KiB chunks,
// measured in the same run ("x_siphash"). The message is streamed into the hasher, never held:
// "peak_MiB" is the growth of the process's peak resident memory while hashing, against the
// message's own size ("message_MiB").
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "util/siphash.hpp"
#include "hashing/model_hash.hpp"
#include "seconds_of.hpp"
#include "smoke.hpp"

namespace {

using namespace tessaro_core;
using namespace tessaro_util;

double peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void measure(benchmark::State& state, const Model& model) {
  const std::uint64_t bytes = tessaro_hashing::hash_message_length(model);
  const std::vector<std::uint8_t> chunk(64 * 1024, 0x5a);
  const double before = peak_mib();
  double ours = 0.0, baseline = 0.0;
  for (auto _ : state) {
    ours += seconds_of([&] { benchmark::DoNotOptimize(tessaro_hashing::hash_model(model)); });
    baseline += seconds_of([&] {
      SipHasher13 hasher;
      hasher.write_uint64(bytes);
      for (std::uint64_t done = 0; done < bytes; done += chunk.size()) {
        hasher.write(chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), bytes - done)));
      }
      benchmark::DoNotOptimize(hasher.finish());
    });
  }
  state.counters["x_siphash"] = ours / baseline;
  state.counters["message_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = peak_mib() - before;
}

void BM_HashDenseQubo(benchmark::State& state) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  Model model("dense", Sense::Minimize);
  std::vector<VarRef> x;
  for (int i = 0; i < 1000; ++i) x.push_back(model.add_var("x" + std::to_string(i), Vtype::Binary, std::nullopt));
  Expression objective(model.environment());
  for (int i = 0; i < 1000; ++i) {
    for (int j = i + 1; j < 1000; ++j) objective += (x[i] * x[j]) * unit(rng);
  }
  model.set_objective(std::move(objective));
  measure(state, model);
}
BENCHMARK(BM_HashDenseQubo)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));

// 2000 one-variable constraints over 20000 variables: every left-hand side's dense arrays span
// the ids up to its variable, so the message runs to a few hundred megabytes.
void BM_HashSparseConstraints(benchmark::State& state) {
  Model model("sparse", Sense::Minimize);
  std::vector<VarRef> x;
  for (int i = 0; i < 20000; ++i) x.push_back(model.add_var("x" + std::to_string(i), Vtype::Binary, std::nullopt));
  for (int k = 0; k < 2000; ++k) {
    model.constraints().add_constraint(Constraint(Expression::from_var(x[19999 - k]), 1.0, tessaro_types::Comparator::Le));
  }
  measure(state, model);
}
BENCHMARK(BM_HashSparseConstraints)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(1));

}  // namespace
