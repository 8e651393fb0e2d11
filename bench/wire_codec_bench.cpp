// The protobuf codec on a long packed run of doubles, against copying the same bytes into a new
// buffer of the same size, measured side by side in each iteration; the counter "ratio" is the
// codec's time over the copy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "serializer/wire/message.hpp"

namespace {

namespace wire = tessaro_serializer::wire;

struct Run {
  std::vector<double> values;

  using Layout = wire::message<"Run", wire::field<1, "values", &Run::values>>;
};

template <class Work>
double seconds_for(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Run make_run(std::size_t count) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  Run run;
  run.values.resize(count);
  for (double& v : run.values) v = dist(rng);
  return run;
}

// A fresh buffer of the encoded size, filled with the raw values.
wire::Bytes copy_baseline(const Run& run) {
  wire::Bytes out(8 * run.values.size());
  std::memcpy(out.data(), run.values.data(), out.size());
  return out;
}

void BM_EncodePackedDoublesVsMemcpy(benchmark::State& state) {
  const Run run = make_run(static_cast<std::size_t>(state.range(0)));
  double codec = 0, base = 0;
  for (auto _ : state) {
    base += seconds_for([&] { benchmark::DoNotOptimize(copy_baseline(run)); });
    codec += seconds_for([&] { benchmark::DoNotOptimize(wire::encode(run)); });
  }
  state.counters["encode_ms"] = codec / static_cast<double>(state.iterations()) * 1e3;
  state.counters["memcpy_ms"] = base / static_cast<double>(state.iterations()) * 1e3;
  state.counters["ratio"] = codec / base;
}
BENCHMARK(BM_EncodePackedDoublesVsMemcpy)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_DecodePackedDoublesVsMemcpy(benchmark::State& state) {
  const Run run = make_run(static_cast<std::size_t>(state.range(0)));
  const wire::Bytes encoded = wire::encode(run);
  double codec = 0, base = 0;
  for (auto _ : state) {
    base += seconds_for([&] { benchmark::DoNotOptimize(copy_baseline(run)); });
    codec += seconds_for([&] { benchmark::DoNotOptimize(wire::decode<Run>(encoded)); });
  }
  state.counters["decode_ms"] = codec / static_cast<double>(state.iterations()) * 1e3;
  state.counters["memcpy_ms"] = base / static_cast<double>(state.iterations()) * 1e3;
  state.counters["ratio"] = codec / base;
}
BENCHMARK(BM_DecodePackedDoublesVsMemcpy)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
