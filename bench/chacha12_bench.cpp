// The ChaCha12 keystream read word by word against copying the same number of bytes, measured
// side by side in each iteration; the counter "ratio" is the generator's time over the copy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "util/random/chacha12_rng.hpp"

namespace {

template <class Fill>
double seconds_for(Fill fill) {
  const auto start = std::chrono::steady_clock::now();
  fill();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ChaCha12VsMemcpy(benchmark::State& state) {
  const auto words = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint32_t> source(words, 0x9e3779b9u), target(words);
  auto rng = tessaro_util::random::ChaCha12Rng::from_seed(1);
  double chacha = 0, copy = 0;
  for (auto _ : state) {
    copy += seconds_for([&] { std::memcpy(target.data(), source.data(), words * sizeof(std::uint32_t)); });
    benchmark::DoNotOptimize(target.data());
    chacha += seconds_for([&] {
      for (std::uint32_t& w : target) w = rng.next_uint32();
    });
    benchmark::DoNotOptimize(target.data());
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(words * sizeof(std::uint32_t));
  state.counters["chacha12_GBps"] = bytes / chacha / 1e9;
  state.counters["memcpy_GBps"] = bytes / copy / 1e9;
  state.counters["ratio"] = chacha / copy;
}
BENCHMARK(BM_ChaCha12VsMemcpy)->Arg(1024)->Arg(16384);

}  // namespace
