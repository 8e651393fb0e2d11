// Environments and expressions to bytes and back, through the entry points a Python `encode` and
// `decode` call.
//
// Expressions: n random quadratic terms over n/10 binaries, with a linear term on each, for n of
// 10^6 and 10^5, uncompressed and at zstd level 3. Each iteration also copies the payload's byte
// count into a new buffer (memcpy), and the zstd step alone is timed apart, so that the counters
// give: MB/s of payload, "ratio" (time over the copy's), "zstd_share" (of the whole time) and
// "MB/s_no_zstd" (the rest of the work alone).
//
// Environments: decode of 10^6 variables of four types, the Integer and Real ones bounded: time
// per variable, the environment's heap footprint and the peak of the heap beside it during the
// read.
//
// Models: 10^6 terms (1000 binaries, a dense quadratic objective of 499,500 terms, 500 linear
// constraints of 1000 terms each), encoded and decoded uncompressed and at level 3 with the
// counters of expressions, and the model hash, which streams a near twin of the message, timed
// beside the encode ("hash_ratio", its time over the copy's). A big model (10^4 binaries,
// 5*10^6 random quadratic terms, 100 constraints of 1000 terms) decoded once: its time, the input,
// the resident memory the model takes as built directly and as read, and the peak of the
// resident memory during the read above what was resident before it (the input included). A
// dense QUBO model (n binaries, every pair) encoded at level 3 against zstd over its own payload.
//
// Solutions: 10^5 samples of 1000 binary columns with 100 constraint results (12.5 MB of bits,
// from 800 MB of values in the solution), and 10^4 samples of 1000 real columns (80 MB), encoded
// and decoded uncompressed and at level 3: "MB/s" of payload, "values_MB/s" of the solution's
// values (8 bytes each), "ratio" (time over a copy of the payload's bytes in the same run) and
// "peak_MB", the peak of the resident memory during the work above what was resident before it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/model.hpp"
#include "core/solution/solution.hpp"
#include "hashing/model_hash.hpp"
#include "heap_use.hpp"
#include "seconds_of.hpp"
#include "serializer/compress.hpp"
#include "serializer/encodables.hpp"
#include "smoke.hpp"

namespace {

using namespace tessaro_core;
using namespace tessaro_serializer;

template <class Work>
double seconds_for(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Bytes copy_of(const Bytes& payload) {
  Bytes out(payload.size());
  std::memcpy(out.data(), payload.data(), out.size());
  return out;
}

struct QuadraticCase {
  ArcEnv env;
  Expression expression{env};
};

// n random quadratic terms over n / 10 binaries, each binary with a linear term; made once per size.
const QuadraticCase& quadratic_case(std::size_t n) {
  static std::map<std::size_t, QuadraticCase> made;
  auto [it, fresh] = made.try_emplace(n);
  if (!fresh) return it->second;
  QuadraticCase& c = it->second;
  const auto vars = static_cast<VarId>(n / 10);
  for (VarId id = 0; id < vars; ++id) c.env.insert("x" + std::to_string(id), Vtype::Binary, std::nullopt);
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<VarId> pick(0, vars - 1);
  std::uniform_real_distribution<double> bias(-1.0, 1.0);
  for (VarId id = 0; id < vars; ++id) c.expression.add_linear(id, bias(rng));
  for (std::size_t k = 0; k < n; ++k) {
    VarId i = pick(rng), j = pick(rng);
    while (j == i) j = pick(rng);
    c.expression.add_quadratic(i, j, bias(rng));
  }
  c.expression.settle();
  return c;
}

std::optional<std::int32_t> level_of(const benchmark::State& state) {
  if (state.range(1) < 0) return std::nullopt;
  return static_cast<std::int32_t>(state.range(1));
}

void report(benchmark::State& state, std::size_t payload_bytes, double total, double zstd, double copy) {
  const auto n = static_cast<double>(state.iterations());
  const double mb = static_cast<double>(payload_bytes) / 1e6;
  state.counters["payload_MB"] = mb;
  state.counters["ms"] = total / n * 1e3;
  state.counters["MB/s"] = mb * n / total;
  state.counters["ratio"] = total / copy;
  state.counters["zstd_share"] = zstd / total;
  state.counters["MB/s_no_zstd"] = mb * n / (total - zstd);
}

// Arguments: terms, zstd level (-1: uncompressed).
void BM_ExpressionEncode(benchmark::State& state) {
  const Expression& e = quadratic_case(static_cast<std::size_t>(state.range(0))).expression;
  const std::optional<std::int32_t> level = level_of(state);
  const Bytes payload = decompress_versioned(versioned_from_bytes(encode_expression(e, false, std::nullopt))).data.copy();
  double total = 0, zstd = 0, copy = 0;
  for (auto _ : state) {
    copy += seconds_for([&] { benchmark::DoNotOptimize(copy_of(payload)); });
    total += seconds_for([&] { benchmark::DoNotOptimize(encode_expression(e, level.has_value(), level)); });
    if (level) zstd += seconds_for([&] { benchmark::DoNotOptimize(compress_bytes(copy_of(payload), true, level)); });
  }
  report(state, payload.size(), total, zstd, copy);
}
BENCHMARK(BM_ExpressionEncode)
    ->Args({100000, -1})
    ->Args({1000000, -1})
    ->Args({100000, 3})
    ->Args({1000000, 3})
    ->Unit(benchmark::kMillisecond);

void BM_ExpressionDecode(benchmark::State& state) {
  const QuadraticCase& c = quadratic_case(static_cast<std::size_t>(state.range(0)));
  const std::optional<std::int32_t> level = level_of(state);
  const Bytes container = encode_expression(c.expression, level.has_value(), level);
  const Bytes payload = decompress_versioned(versioned_from_bytes(container)).data.copy();
  double total = 0, zstd = 0, copy = 0;
  for (auto _ : state) {
    copy += seconds_for([&] { benchmark::DoNotOptimize(copy_of(payload)); });
    total += seconds_for([&] {
      Versioned read;
      zstd += seconds_for([&] { read = decompress_versioned(versioned_from_bytes(container)); });
      benchmark::DoNotOptimize(decode_expression(read, c.env));
    });
  }
  if (!level) zstd = 0;  // the envelopes of an uncompressed container are a copy, not zstd
  report(state, payload.size(), total, zstd, copy);
}
BENCHMARK(BM_ExpressionDecode)
    ->Args({100000, -1})
    ->Args({1000000, -1})
    ->Args({100000, 3})
    ->Args({1000000, 3})
    ->Unit(benchmark::kMillisecond);

// n variables, the four types in turn, Integer and Real bounded on both sides.
Environment mixed_environment(std::size_t n) {
  Environment env;
  const Vtype types[] = {Vtype::Binary, Vtype::Spin, Vtype::Integer, Vtype::Real};
  for (std::size_t k = 0; k < n; ++k) {
    const Vtype vtype = types[k % 4];
    std::optional<tessaro_types::LazyBounds> bounds;
    if (vtype == Vtype::Integer || vtype == Vtype::Real) bounds = tessaro_types::LazyBounds{-5.0, 10.0};
    env.insert("v" + std::to_string(k), vtype, bounds);
  }
  return env;
}

void BM_EnvironmentDecode(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const Bytes container = encode_environment(mixed_environment(n), false, std::nullopt);
  const Versioned read = decompress_versioned(versioned_from_bytes(container));
  std::ptrdiff_t footprint = 0, beside = 0;
  double total = 0;
  for (auto _ : state) {
    std::optional<ArcEnv> env;
    const HeapUse use = heap_use_of([&] { total += seconds_for([&] { env.emplace(decode_environment(read)); }); });
    footprint = use.change;
    beside = use.peak - use.change;
    state.PauseTiming();
    env.reset();
    state.ResumeTiming();
  }
  state.counters["ns/variable"] = total / static_cast<double>(state.iterations()) / static_cast<double>(n) * 1e9;
  state.counters["payload_MB"] = static_cast<double>(read.data.size()) / 1e6;
  state.counters["env_MB"] = static_cast<double>(footprint) / 1e6;
  state.counters["peak_beside_MB"] = static_cast<double>(beside) / 1e6;
}
BENCHMARK(BM_EnvironmentDecode)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_EnvironmentEncode(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const Environment env = mixed_environment(n);
  double total = 0;
  for (auto _ : state) total += seconds_for([&] { benchmark::DoNotOptimize(encode_environment(env, false, std::nullopt)); });
  state.counters["ns/variable"] = total / static_cast<double>(state.iterations()) / static_cast<double>(n) * 1e9;
}
BENCHMARK(BM_EnvironmentEncode)->Arg(1000000)->Unit(benchmark::kMillisecond);

// n binaries; the objective holds every pair once, each constraint `width` linear terms. A
// binary's linear term is folded into the diagonal, so the objective is quadratic alone.
Model model_of(std::size_t binaries, std::size_t pairs, std::size_t constraints, std::size_t width,
               std::uint64_t seed) {
  Model m(std::string("bench"), tessaro_types::Sense::Minimize);
  for (std::size_t k = 0; k < binaries; ++k) m.add_var("x" + std::to_string(k), Vtype::Binary, std::nullopt);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> bias(0.5, 1.5);
  const auto n = static_cast<VarId>(binaries);
  Expression& objective = m.objective();
  if (pairs == 0) {  // dense
    for (VarId i = 0; i < n; ++i) {
      for (VarId j = i + 1; j < n; ++j) objective.add_quadratic(i, j, bias(rng));
    }
  } else {
    std::uniform_int_distribution<VarId> pick(0, n - 1);
    for (std::size_t k = 0; k < pairs; ++k) {
      VarId i = pick(rng), j = pick(rng);
      while (j == i) j = pick(rng);
      objective.add_quadratic(i, j, bias(rng));
    }
  }
  m.settle();
  std::uniform_int_distribution<VarId> start(0, n - static_cast<VarId>(width));
  for (std::size_t c = 0; c < constraints; ++c) {
    Expression lhs(m.environment());
    const VarId first = start(rng);
    for (VarId id = first; id < first + width; ++id) lhs.add_linear(id, bias(rng));
    m.constraints().add_constraint(Constraint(std::move(lhs), 10.0, tessaro_types::Comparator::Le));
  }
  return m;
}

const Model& million_term_model() {
  static const Model m = model_of(1000, 0, 500, 1000, 7);
  return m;
}

// Argument: zstd level (-1: uncompressed).
void BM_ModelEncode(benchmark::State& state) {
  const Model& m = million_term_model();
  const std::optional<std::int32_t> level =
      state.range(0) < 0 ? std::nullopt : std::optional(static_cast<std::int32_t>(state.range(0)));
  const Bytes payload = decompress_versioned(versioned_from_bytes(encode_model(m, false, std::nullopt))).data.copy();
  double total = 0, zstd = 0, copy = 0, hash = 0;
  for (auto _ : state) {
    copy += seconds_for([&] { benchmark::DoNotOptimize(copy_of(payload)); });
    total += seconds_for([&] { benchmark::DoNotOptimize(encode_model(m, level.has_value(), level)); });
    if (level) zstd += seconds_for([&] { benchmark::DoNotOptimize(compress_bytes(copy_of(payload), true, level)); });
    hash += seconds_for([&] { benchmark::DoNotOptimize(tessaro_hashing::hash_model(m)); });
  }
  report(state, payload.size(), total, zstd, copy);
  state.counters["hash_ms"] = hash / static_cast<double>(state.iterations()) * 1e3;
  state.counters["hash_ratio"] = hash / copy;
}
BENCHMARK(BM_ModelEncode)->Arg(-1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ModelDecode(benchmark::State& state) {
  const std::optional<std::int32_t> level =
      state.range(0) < 0 ? std::nullopt : std::optional(static_cast<std::int32_t>(state.range(0)));
  const Bytes container = encode_model(million_term_model(), level.has_value(), level);
  const Bytes payload = decompress_versioned(versioned_from_bytes(container)).data.copy();
  double total = 0, zstd = 0, copy = 0;
  for (auto _ : state) {
    copy += seconds_for([&] { benchmark::DoNotOptimize(copy_of(payload)); });
    std::optional<Model> read;
    total += seconds_for([&] {
      Versioned unwrapped;
      zstd += seconds_for([&] { unwrapped = decompress_versioned(versioned_from_bytes(container)); });
      read.emplace(decode_model(unwrapped));
    });
    state.PauseTiming();
    read.reset();
    state.ResumeTiming();
  }
  if (!level) zstd = 0;
  report(state, payload.size(), total, zstd, copy);
}
BENCHMARK(BM_ModelDecode)->Arg(-1)->Arg(3)->Unit(benchmark::kMillisecond);

// A dense QUBO model: n binaries, a quadratic objective over every pair (n = 1000: 499,500 terms,
// 5 MB of payload), encoded at level 3 against its floor, zstd at the same level over the
// payload's own bytes (the frame the encode writes), in the same run: "x_zstd_floor" (goal 1.5
// at most). The raw encode beside it against a copy of the payload: "raw_x_copy". Minima over the
// iterations, of the thread's CPU clock.
void BM_DenseQuboEncode(benchmark::State& state) {
  const Model m = model_of(static_cast<std::size_t>(state.range(0)), 0, 0, 1, 13);
  const Bytes payload = decompress_versioned(versioned_from_bytes(encode_model(m, false, std::nullopt))).data.copy();
  double ours = INFINITY, floor = INFINITY, raw = INFINITY, copy = INFINITY;
  for (auto _ : state) {
    copy = std::min(copy, cpu_seconds_of([&] { benchmark::DoNotOptimize(copy_of(payload)); }));
    raw = std::min(raw, cpu_seconds_of([&] { benchmark::DoNotOptimize(encode_model(m, false, std::nullopt)); }));
    ours = std::min(ours, cpu_seconds_of([&] { benchmark::DoNotOptimize(encode_model(m, true, 3)); }));
    floor = std::min(floor, cpu_seconds_of([&] {
                       FrameSink sink(3, 0, payload.size());
                       sink.write(payload.data(), payload.size());
                       benchmark::DoNotOptimize(std::move(sink).finish());
                     }));
  }
  state.counters["payload_MB"] = static_cast<double>(payload.size()) / 1e6;
  state.counters["ms"] = ours * 1e3;
  state.counters["floor_ms"] = floor * 1e3;
  state.counters["x_zstd_floor"] = ours / floor;
  state.counters["raw_ms"] = raw * 1e3;
  state.counters["raw_x_copy"] = raw / copy;
}
BENCHMARK(BM_DenseQuboEncode)->Arg(100)->Arg(1000)->Iterations(fixed_iterations(5))->Unit(benchmark::kMillisecond);

// Resident memory in bytes: "VmRSS" now, "VmHWM" its peak since the last reset_peak().
double resident(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) * 1024.0;
  }
  return 0.0;
}

void reset_peak() {
  malloc_trim(0);  // what was freed leaves the resident set
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_BigModelDecode(benchmark::State& state) {
  reset_peak();
  const double before_building = resident("VmRSS");
  std::optional<Model> built(model_of(10000, 5000000, 100, 1000, 11));
  const double built_bytes = resident("VmRSS") - before_building;
  const Bytes container = encode_model(*built, false, std::nullopt);
  built.reset();
  const Versioned read = decompress_versioned(versioned_from_bytes(container));
  double total = 0, held = 0, peak = 0;
  for (auto _ : state) {
    std::optional<Model> m;
    reset_peak();
    const double before = resident("VmRSS");
    total += seconds_for([&] { m.emplace(decode_model(read)); });
    held = resident("VmRSS") - before;
    peak = resident("VmHWM") - before;
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  const double input = static_cast<double>(read.data.size());
  state.counters["ms"] = total / static_cast<double>(state.iterations()) * 1e3;
  state.counters["input_MB"] = input / 1e6;
  state.counters["built_MB"] = built_bytes / 1e6;
  state.counters["read_MB"] = held / 1e6;
  // Above what was resident before the read, the input included.
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_over_model"] = peak / held;
}
BENCHMARK(BM_BigModelDecode)->Iterations(fixed_iterations(1))->Unit(benchmark::kMillisecond);

// Solutions: argument 0 chooses the case (0: binary, 1: real), argument 1 the zstd level (-1:
// uncompressed). Each case is built once.
const solution::Solution& solution_case(std::int64_t which) {
  static std::map<std::int64_t, solution::Solution> made;
  auto [it, fresh] = made.try_emplace(which);
  if (!fresh) return it->second;
  solution::Solution& s = it->second;
  const bool binary = which == 0;
  const std::size_t samples = binary ? 100000 : 10000;
  std::mt19937_64 rng(23);
  s.set_counts(std::vector<std::uint64_t>(samples, 1));
  for (std::size_t c = 0; c < 1000; ++c) {
    std::vector<double> values(samples);
    for (double& v : values) v = binary ? static_cast<double>(rng() & 1) : static_cast<double>(rng() >> 11) / 1e3;
    s.store("x" + std::to_string(c), solution::Column(binary ? solution::ColumnKind::Binary : solution::ColumnKind::Real,
                                                       std::move(values)));
  }
  if (binary) {
    for (std::size_t k = 0; k < 100; ++k) {
      std::vector<bool> results(samples);
      for (std::size_t i = 0; i < samples; ++i) results[i] = (rng() & 7) != 0;
      s.set_constraint_result("c" + std::to_string(k), std::move(results));
    }
  }
  return s;
}

void report_solution(benchmark::State& state, const solution::Solution& s, std::size_t payload_bytes, double total,
                     double copy, double peak) {
  const auto n = static_cast<double>(state.iterations());
  const double mb = static_cast<double>(payload_bytes) / 1e6;
  const double values_mb = static_cast<double>(s.num_rows() * s.num_columns() * sizeof(double)) / 1e6;
  state.counters["payload_MB"] = mb;
  state.counters["ms"] = total / n * 1e3;
  state.counters["MB/s"] = mb * n / total;
  state.counters["values_MB/s"] = values_mb * n / total;
  state.counters["ratio"] = total / copy;
  state.counters["peak_MB"] = peak / 1e6;
}

// Both cases, uncompressed and at level 3; each run builds or reads up to 800 MB, three runs do.
void solution_cases(benchmark::internal::Benchmark* b) {
  for (std::int64_t level : {-1, 3}) {
    for (std::int64_t which : {0, 1}) b->Args({which, level});
  }
  b->Iterations(fixed_iterations(3))->Unit(benchmark::kMillisecond);
}

void BM_SolutionEncode(benchmark::State& state) {
  const solution::Solution& s = solution_case(state.range(0));
  const std::optional<std::int32_t> level = level_of(state);
  const Bytes payload = decompress_versioned(versioned_from_bytes(encode_solution(s, false, std::nullopt))).data.copy();
  double total = 0, copy = 0, peak = 0;
  for (auto _ : state) {
    copy += seconds_for([&] { benchmark::DoNotOptimize(copy_of(payload)); });
    reset_peak();
    const double before = resident("VmRSS");
    total += seconds_for([&] { benchmark::DoNotOptimize(encode_solution(s, level.has_value(), level)); });
    peak = std::max(peak, resident("VmHWM") - before);
  }
  report_solution(state, s, payload.size(), total, copy, peak);
}
BENCHMARK(BM_SolutionEncode)->Apply(solution_cases);

void BM_SolutionDecode(benchmark::State& state) {
  const solution::Solution& s = solution_case(state.range(0));
  const std::optional<std::int32_t> level = level_of(state);
  const Bytes container = encode_solution(s, level.has_value(), level);
  const Bytes payload = decompress_versioned(versioned_from_bytes(container)).data.copy();
  double total = 0, copy = 0, peak = 0;
  for (auto _ : state) {
    copy += seconds_for([&] { benchmark::DoNotOptimize(copy_of(payload)); });
    std::optional<solution::Solution> read;
    reset_peak();
    const double before = resident("VmRSS");
    total += seconds_for([&] { read.emplace(decode_solution(decompress_versioned(versioned_from_bytes(container)))); });
    peak = std::max(peak, resident("VmHWM") - before);
    state.PauseTiming();
    read.reset();
    state.ResumeTiming();
  }
  report_solution(state, s, payload.size(), total, copy, peak);
}
BENCHMARK(BM_SolutionDecode)->Apply(solution_cases);

}  // namespace
