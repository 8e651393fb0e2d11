// The plain and debug texts of a solution of 20 columns (binary, integer and real mixed) with
// objective values, feasibility flags and counts, at 10^4, 10^5 and 10^6 rows.
//
// - Default text (10 rows shown): its cost is the one sort over all rows; baseline: std::stable_sort
//   of the same indices by the same keys with a comparator that assumes no NaN.
// - Every row shown in the column layout, and the debug line: baseline: std::to_chars of the same
//   values appended to one string. "ns_per_row" must stay flat from 10^4 to 10^6 rows.
// Each reports "x_baseline", its time divided by the baseline's in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "io/format.hpp"
#include "seconds_of.hpp"
#include "smoke.hpp"

namespace {

using namespace tessaro_core::solution;

constexpr std::size_t kColumns = 20;

ColumnKind kind_of(std::size_t column) {
  switch (column % 3) {
    case 0: return ColumnKind::Binary;
    case 1: return ColumnKind::Integer;
    default: return ColumnKind::Real;
  }
}

Solution solution_of(std::size_t rows) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> real(-100.0, 100.0);
  Solution s;
  std::vector<std::uint64_t> counts(rows);
  for (auto& c : counts) c = 1 + rng() % 5;
  s.set_counts(std::move(counts));
  for (std::size_t c = 0; c < kColumns; ++c) {
    std::vector<double> values(rows);
    for (auto& v : values) {
      switch (kind_of(c)) {
        case ColumnKind::Binary: v = static_cast<double>(rng() & 1u); break;
        case ColumnKind::Integer: v = static_cast<double>(static_cast<std::int64_t>(rng() % 2001) - 1000); break;
        default: v = real(rng); break;
      }
    }
    s.store("x" + std::to_string(c), Column(kind_of(c), std::move(values)));
  }
  std::vector<double> objective(rows);
  for (auto& v : objective) v = std::round(real(rng) * 100.0) / 100.0;
  std::vector<bool> feasible(rows);
  for (std::size_t i = 0; i < rows; ++i) feasible[i] = rng() % 4 != 0;
  s.set_obj_values(std::move(objective));
  s.set_feasible(std::move(feasible));
  return s;
}

// The same keys as the table's order, for values without NaN.
void baseline_sort(const Solution& s, std::vector<std::size_t>& order) {
  std::iota(order.begin(), order.end(), 0);
  const std::vector<bool>& feasible = *s.feasible();
  const std::vector<double>& objective = *s.obj_values();
  const std::vector<std::uint64_t>& counts = s.counts();
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (feasible[a] != feasible[b]) return bool(feasible[a]);
    if (objective[a] != objective[b]) return objective[a] < objective[b];
    return counts[a] > counts[b];
  });
}

// Every value of every row as std::to_chars writes it, with a blank after each.
std::string baseline_text(const Solution& s) {
  std::string out;
  char buffer[32];
  const auto put = [&](auto value) {
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
    out += ' ';
  };
  std::vector<const Column*> columns;
  for (const auto& entry : s.columns()) columns.push_back(&entry.second);
  for (std::size_t row = 0; row < s.num_rows(); ++row) {
    for (const Column* column : columns) {
      if (column->kind() == ColumnKind::Real) {
        put((*column)[row]);
      } else {
        put(static_cast<std::int64_t>((*column)[row]));
      }
    }
    put((*s.obj_values())[row]);
    put(s.counts()[row]);
    out += (*s.feasible())[row] ? "t\n" : "f\n";
  }
  return out;
}

void report(benchmark::State& state, double ours, double baseline, std::size_t rows) {
  state.counters["x_baseline"] = ours / baseline;
  state.counters["ns_per_row"] = ours / static_cast<double>(state.iterations()) / static_cast<double>(rows) * 1e9;
}

void BM_DefaultSolutionText(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const Solution s = solution_of(rows);
  std::vector<std::size_t> order(rows);
  double ours = 0.0, baseline = 0.0;
  for (auto _ : state) {
    ours += seconds_of([&] { benchmark::DoNotOptimize(tessaro_io::format_plain(s).size()); });
    baseline += seconds_of([&] {
      baseline_sort(s, order);
      benchmark::DoNotOptimize(order.data());
    });
  }
  report(state, ours, baseline, rows);
}

void BM_EveryRowColumnLayout(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const Solution s = solution_of(rows);
  tessaro_io::SolutionPrintSettings settings;
  settings.max_line_len = 1000;
  settings.max_lines = rows;
  const auto options = tessaro_io::FormatOpt::py_sol(settings);
  double ours = 0.0, baseline = 0.0;
  for (auto _ : state) {
    ours += seconds_of([&] { benchmark::DoNotOptimize(tessaro_io::format_plain(s, options).size()); });
    baseline += seconds_of([&] { benchmark::DoNotOptimize(baseline_text(s).size()); });
  }
  report(state, ours, baseline, rows);
}

void BM_SolutionDebugLine(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const Solution s = solution_of(rows);
  double ours = 0.0, baseline = 0.0;
  for (auto _ : state) {
    ours += seconds_of([&] { benchmark::DoNotOptimize(tessaro_io::format_debug(s).size()); });
    baseline += seconds_of([&] { benchmark::DoNotOptimize(baseline_text(s).size()); });
  }
  report(state, ours, baseline, rows);
}

BENCHMARK(BM_DefaultSolutionText)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));
BENCHMARK(BM_EveryRowColumnLayout)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));
BENCHMARK(BM_SolutionDebugLine)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(fixed_iterations(3));

}  // namespace
