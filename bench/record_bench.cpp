// Transformation records: backward replay, and the byte form.
//
// Backward: 10^4 samples over 1000 binary columns with objective values, through a record of three
// transformation entries (the middle one inside a pipeline entry) whose registered functions each
// flip one column (O(samples)). Timed against (a) the three functions called directly on a copy of
// the solution ("ratio_direct", near 1: the walk moves the solution, never copies it) and (b)
// Model::evaluate_solution of the same samples on a linear model over those variables
// ("ratio_evaluate", well below 1).
//
// Bytes: 10^4 transformation entries with 1 KB artifacts, the message and the uncompressed
// container encoded and decoded, against a memcpy of the message's bytes ("ratio_*").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "serializer/compress.hpp"
#include "transpiler/record_message.hpp"
#include "test_passes.hpp"
#include "transpiler/registry.hpp"

namespace {

using namespace tessaro_transpiler;
using tessaro_core::Model;
using test_passes::flip_column;
using tessaro_serializer::Bytes;

template <class Work>
double seconds_for(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ErasedArtifact flip_of(const std::string& column) { return {"bench::flip", Bytes(column.begin(), column.end())}; }

void BM_RecordBackward(benchmark::State& state) {
  constexpr std::size_t kSamples = 10000, kColumns = 1000;
  register_backward_fn("bench::flip", flip_column);
  Model model(std::string("bench"), tessaro_types::Sense::Minimize);
  Solution solution;
  solution.set_counts(std::vector<std::uint64_t>(kSamples, 1));
  std::mt19937_64 rng(7);
  std::vector<double> values(kSamples);
  for (std::size_t j = 0; j < kColumns; ++j) {
    const std::string name = "x" + std::to_string(j);
    const auto id = model.add_var(name, tessaro_types::Vtype::Binary, std::nullopt).id();
    model.objective().add_linear(id, 1.0 + static_cast<double>(j % 7));
    for (double& v : values) v = static_cast<double>(rng() & 1);
    solution.add_binary(name, values);
  }
  model.settle();
  solution = model.evaluate_solution(solution);  // objective values, feasibility, results

  const ErasedArtifact a0 = flip_of("x0"), a1 = flip_of("x1"), a2 = flip_of("x2");
  const TransformationRecord record{{
      {PassEntry::Transform{"bench::flip", "f0", a0}},
      {PassEntry::Pipeline{"p", TransformationRecord{{{PassEntry::Transform{"bench::flip", "f1", a1}}}}}},
      {PassEntry::Transform{"bench::flip", "f2", a2}},
  }};
  // The walk and the direct calls take microseconds, the evaluation tens of milliseconds: each
  // iteration runs the first two in turn kRounds times, the evaluation once.
  constexpr int kRounds = 200;
  Solution walked = solution, direct = solution;
  double walk = 0, called = 0, evaluated = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      walk += seconds_for([&] { walked = record.backward(std::move(walked)); });
      called += seconds_for([&] { direct = flip_column(a0, flip_column(a1, flip_column(a2, std::move(direct)))); });
    }
    evaluated += seconds_for([&] { benchmark::DoNotOptimize(model.evaluate_solution(solution)); });
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["backward_us"] = walk / n / kRounds * 1e6;
  state.counters["evaluate_ms"] = evaluated / n * 1e3;
  state.counters["ratio_direct"] = walk / called;
  state.counters["ratio_evaluate"] = walk / kRounds / evaluated;
}
BENCHMARK(BM_RecordBackward)->Unit(benchmark::kMillisecond);

Bytes copy_of(const Bytes& bytes) {
  Bytes out(bytes.size());
  std::memcpy(out.data(), bytes.data(), out.size());
  return out;
}

void BM_RecordBytes(benchmark::State& state) {
  constexpr std::size_t kEntries = 10000, kArtifact = 1024;
  TransformationRecord record;
  std::mt19937_64 rng(11);
  for (std::size_t k = 0; k < kEntries; ++k) {
    Bytes data(kArtifact);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    record.entries.push_back({PassEntry::Transform{"bench::pass", "t" + std::to_string(k), {"bench::pass", data}}});
  }
  const Bytes message = encode_transformation_record_message(record);
  const Bytes container = encode_transformation_record(record, false, std::nullopt);
  double copy = 0, encode_message = 0, encode_container = 0, decode_message = 0, decode_container = 0;
  for (auto _ : state) {
    copy += seconds_for([&] { benchmark::DoNotOptimize(copy_of(message)); });
    encode_message += seconds_for([&] { benchmark::DoNotOptimize(encode_transformation_record_message(record)); });
    encode_container +=
        seconds_for([&] { benchmark::DoNotOptimize(encode_transformation_record(record, false, std::nullopt)); });
    decode_message +=
        seconds_for([&] { benchmark::DoNotOptimize(SerTransformationRecord::decode_from_bytes(message)); });
    decode_container += seconds_for([&] {
      benchmark::DoNotOptimize(decode_transformation_record(
          tessaro_serializer::decompress_versioned(tessaro_serializer::versioned_from_bytes(container))));
    });
  }
  state.counters["message_MB"] = static_cast<double>(message.size()) / 1e6;
  state.counters["memcpy_ms"] = copy / static_cast<double>(state.iterations()) * 1e3;
  state.counters["ratio_encode_message"] = encode_message / copy;
  state.counters["ratio_encode_container"] = encode_container / copy;
  state.counters["ratio_decode_message"] = decode_message / copy;
  state.counters["ratio_decode_container"] = decode_container / copy;
}
BENCHMARK(BM_RecordBytes)->Unit(benchmark::kMillisecond);

}  // namespace
