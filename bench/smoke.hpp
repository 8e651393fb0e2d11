// The smoke run of the benchmarks (README.md here): TESSARO_BENCH_SMOKE=1 in the environment.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>

inline bool smoke_run() {
  const char* value = std::getenv("TESSARO_BENCH_SMOKE");
  return value != nullptr && std::string_view(value) == "1";
}

// A family's fixed iteration count: `n`, or one in the smoke run.
inline benchmark::IterationCount fixed_iterations(benchmark::IterationCount n) { return smoke_run() ? 1 : n; }
