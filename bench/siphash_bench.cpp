// SipHash-1-3 against the standard library's string hash over the same inputs, measured
// side by side in each iteration; the counter "ratio" is SipHash's time over the baseline's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "util/siphash.hpp"

namespace {

// Fills one set of equal-length byte strings, then has each benchmark iteration hash the whole set
// twice, first with the baseline and then with SipHash. Each pass takes its own clock readings,
// and the two running totals become per-hash times after the loop. The fixed seed gives the same
// bytes on each run.
std::vector<std::string> make_inputs(std::size_t size, std::size_t count) {
  std::mt19937_64 rng(7);
  std::vector<std::string> inputs(count, std::string(size, '\0'));
  for (std::string& s : inputs) {
    for (char& c : s) c = static_cast<char>(rng());
  }
  return inputs;
}

template <class Hash>
double seconds_for(const std::vector<std::string>& inputs, Hash hash) {
  const auto start = std::chrono::steady_clock::now();
  uint64_t sum = 0;
  for (const std::string& s : inputs) sum += hash(std::string_view(s));
  // Makes the sum count as used, so the compiler can't drop the hash calls.
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SipHash13VsStdHash(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  // The set comes to 4096 * 16 bytes = 64 KiB for the short strings and 256 * 1024 bytes = 256 KiB
  // for the long ones.
  const std::vector<std::string> inputs = make_inputs(size, size <= 64 ? 4096 : 256);
  const auto siphash = [](std::string_view s) {
    tessaro_util::SipHasher13 hasher;
    hasher.write(s);
    return hasher.finish();
  };
  const auto baseline = [](std::string_view s) { return std::hash<std::string_view>{}(s); };
  double sip = 0, base = 0;
  for (auto _ : state) {
    base += seconds_for(inputs, baseline);
    sip += seconds_for(inputs, siphash);
  }
  const double hashes = static_cast<double>(state.iterations() * inputs.size());
  state.counters["siphash_ns"] = sip / hashes * 1e9;
  state.counters["std_hash_ns"] = base / hashes * 1e9;
  state.counters["ratio"] = sip / base;
}
BENCHMARK(BM_SipHash13VsStdHash)->Arg(16)->Arg(1024);

}  // namespace
