// Plain and debug texts of doubles against std::to_chars' shortest form into a buffer, the floor
// any shortest-digits printer stands on. Each text benchmark reports "x_to_chars": its time per
// value divided by the baseline's, both measured in this run.
#include "types/number_text.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

// Coefficients as models carry them: full-precision values over a wide range of magnitudes, small
// integers, and short decimals, in equal parts.
const std::vector<double>& values() {
  static const std::vector<double> set = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> magnitude(-8, 10);
    std::uniform_int_distribution<int> integer(-1000, 1000);
    std::vector<double> v;
    for (int i = 0; i < 3 * 2048; ++i) {
      switch (i % 3) {
        case 0: v.push_back(unit(rng) * std::pow(10.0, magnitude(rng))); break;
        case 1: v.push_back(integer(rng)); break;
        default: v.push_back(integer(rng) / 100.0); break;
      }
    }
    return v;
  }();
  return set;
}

std::size_t to_chars_pass(const std::vector<double>& xs) {
  char buffer[32];
  std::size_t length = 0;
  for (double x : xs) length += std::to_chars(buffer, buffer + sizeof buffer, x).ptr - buffer;
  benchmark::DoNotOptimize(buffer);
  return length;
}

template <void (*append)(std::string&, double)>
std::size_t text_pass(const std::vector<double>& xs, std::string& out) {
  out.clear();
  for (double x : xs) {
    append(out, x);
    out += ' ';
  }
  benchmark::DoNotOptimize(out.data());
  return out.size();
}

// Seconds per value of the loop of `state`, timed around it so the ratio needs no benchmark output.
template <class Pass>
double run(benchmark::State& state, Pass pass) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(pass());
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.SetItemsProcessed(state.iterations() * values().size());
  return elapsed.count() / static_cast<double>(state.iterations() * values().size());
}

// The baseline per value, from its own benchmark when that ran first, else timed here.
double baseline_seconds = 0.0;

double baseline() {
  if (baseline_seconds == 0.0) {
    const auto& xs = values();
    double best = INFINITY;
    for (int round = 0; round < 5; ++round) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 50; ++i) benchmark::DoNotOptimize(to_chars_pass(xs));
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      best = std::min(best, elapsed.count() / (50.0 * xs.size()));
    }
    baseline_seconds = best;
  }
  return baseline_seconds;
}

void BM_NumberText_ToCharsBaseline(benchmark::State& state) {
  const auto& xs = values();
  baseline_seconds = run(state, [&] { return to_chars_pass(xs); });
}

template <void (*append)(std::string&, double)>
void BM_NumberText(benchmark::State& state) {
  const auto& xs = values();
  std::string out;
  out.reserve(64 * xs.size());
  const double seconds = run(state, [&] { return text_pass<append>(xs, out); });
  state.counters["x_to_chars"] = seconds / baseline();
}

BENCHMARK(BM_NumberText_ToCharsBaseline);
BENCHMARK_TEMPLATE(BM_NumberText, tessaro_types::append_plain)->Name("BM_NumberText_Plain");
BENCHMARK_TEMPLATE(BM_NumberText, tessaro_types::append_debug)->Name("BM_NumberText_Debug");

}  // namespace
