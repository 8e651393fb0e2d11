// read_lp on generated LP text of two shapes, each at two sizes:
// - "rows": n rows of 10 terms each (10n nonzeros) and an n-term objective, n = 10^4 and 10^5;
// - "long_row": one row of 10n terms over n lines, n = 10^4 and 10^5.
// Each reports MB/s, "x_split_lines" (its time over that of splitting the same text into trimmed
// lines, measured in the same run) and, for the large size, "x_tenth" (its time over that of the
// same shape at one tenth of the size; about 10 when reading grows linearly).
#include "translate/lp/reader.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>

#include "types/white_space.hpp"

namespace {

using tessaro_translate::lp::read_lp;

// Coefficients as writers print them: whole numbers and short decimals.
void append_term(std::string& out, std::size_t k, std::size_t variables) {
  out += k % 3 == 0 ? " - " : " + ";
  out += std::to_string(1 + k % 97);
  if (k % 2 == 0) out += "." + std::to_string(k % 10);
  out += " x";
  out += std::to_string((k * 7919) % variables);
}

std::string rows_text(std::size_t n) {
  std::string text = "\\ Problem name: rows\nMinimize\n obj:";
  for (std::size_t k = 0; k < n; ++k) {
    append_term(text, k, n);
    if (k % 8 == 7) text += '\n';
  }
  text += "\nSubject To\n";
  for (std::size_t row = 0; row < n; ++row) {
    text += " c" + std::to_string(row) + ":";
    for (std::size_t term = 0; term < 10; ++term) append_term(text, row * 10 + term, n);
    text += row % 2 == 0 ? " <= " : " >= ";
    text += std::to_string(row % 1000) + "\n";
  }
  text += "Bounds\n 0 <= x0 <= 10\nGenerals\n x0 x1\nEnd\n";
  return text;
}

std::string long_row_text(std::size_t n) {
  std::string text = "Minimize\n obj: x0\nSubject To\n c:";
  for (std::size_t line = 0; line < n; ++line) {
    for (std::size_t term = 0; term < 10; ++term) append_term(text, line * 10 + term, n);
    text += '\n';
  }
  text += " <= 1\nEnd\n";
  return text;
}

const std::string& text_of(int shape, std::size_t n) {
  static std::map<std::pair<int, std::size_t>, std::string> texts;
  auto& text = texts[{shape, n}];
  if (text.empty()) text = shape == 0 ? rows_text(n) : long_row_text(n);
  return text;
}

// The baseline: the text split at line feeds into trimmed lines.
std::size_t split_lines(std::string_view text) {
  std::size_t bytes = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    bytes += tessaro_types::trim_white_space(text.substr(0, end)).size();
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return bytes;
}

template <class Pass>
double best_seconds(Pass pass, int rounds) {
  double best = INFINITY;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(pass());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

// The fastest read of each shape and size, so that the large size can be set against the small.
std::map<std::pair<int, std::size_t>, double> read_seconds;

void BM_LpRead(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const auto n = static_cast<std::size_t>(state.range(1));
  const std::string& text = text_of(shape, n);
  const double baseline = best_seconds([&] { return split_lines(text); }, 5);
  double best = INFINITY;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto lp = read_lp(text);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
    benchmark::DoNotOptimize(lp.rows.data());
  }
  read_seconds[{shape, n}] = best;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["x_split_lines"] = best / baseline;
  if (const auto small = read_seconds.find({shape, n / 10}); small != read_seconds.end()) {
    state.counters["x_tenth"] = best / small->second;
  }
}

BENCHMARK(BM_LpRead)
    ->ArgNames({"long_row", "n"})
    ->Args({0, 10000})
    ->Args({0, 100000})
    ->Args({1, 10000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
