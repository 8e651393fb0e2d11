// The solution message of layout 0, the first layout of a solution: read, never written from a
// solution. Values are stored sample by sample per kind, results as one flag list per sample, and
// neither constraint names nor feasibility are stored; without a sense, the reader infers it from
// the best sample.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/solution/solution.hpp"
#include "serializer/utils.hpp"
#include "serializer/wire/message.hpp"

namespace tessaro_serializer::versions::v0 {

using wire::Bytes;

struct BoolVec {
  std::vector<bool> values;

  using Layout = wire::message<"BoolVec", wire::field<1, "values", &BoolVec::values>>;

  void clear() { *this = BoolVec{}; }
};

// The results of one sample; without `vector` the sample carries none.
struct OptBoolVec {
  std::optional<BoolVec> vector;

  using Layout = wire::message<"OptBoolVec", wire::field<1, "vector", &OptBoolVec::vector>>;

  void clear() { *this = OptBoolVec{}; }
};

struct SerSolution {
  std::uint64_t num_samples = 0;
  std::uint32_t sample_len = 0;  // not read
  Bytes sample_types;            // per variable: 0 binary, 1 spin, 2 integer, 3 real, 4 no column
  Bytes bins;                    // one byte per value
  std::vector<std::int32_t> spins;
  std::vector<std::int64_t> ints;
  std::vector<double> reals;
  std::vector<std::uint64_t> counts;
  std::vector<double> obj_values;
  std::vector<bool> has_obj_value;
  std::vector<double> raw_energies;
  std::vector<bool> has_raw_energy;
  std::optional<std::uint64_t> best_sample_idx;
  std::optional<Bytes> timing;  // a SerTiming's encoding
  std::vector<std::string> variable_names;
  std::vector<OptBoolVec> constraints;      // per sample, the constraints' results in order
  std::vector<OptBoolVec> variable_bounds;  // per sample, in the order of `variable_names`
  std::optional<std::string> sense;

  using Layout = wire::message<
      "SerSolution", wire::field<1, "num_samples", &SerSolution::num_samples>,
      wire::field<2, "sample_len", &SerSolution::sample_len>,
      wire::field<3, "sample_types", &SerSolution::sample_types>, wire::field<4, "bins", &SerSolution::bins>,
      wire::field<5, "spins", &SerSolution::spins>, wire::field<6, "ints", &SerSolution::ints>,
      wire::field<7, "reals", &SerSolution::reals>, wire::field<8, "counts", &SerSolution::counts>,
      wire::field<9, "obj_values", &SerSolution::obj_values>,
      wire::field<10, "has_obj_value", &SerSolution::has_obj_value>,
      wire::field<11, "raw_energies", &SerSolution::raw_energies>,
      wire::field<12, "has_raw_energy", &SerSolution::has_raw_energy>,
      wire::field<13, "best_sample_idx", &SerSolution::best_sample_idx>,
      wire::field<14, "timing", &SerSolution::timing>, wire::field<15, "variable_names", &SerSolution::variable_names>,
      wire::field<16, "constraints", &SerSolution::constraints>,
      wire::field<17, "variable_bounds", &SerSolution::variable_bounds>,
      wire::field<18, "sense", &SerSolution::sense>>;

  void clear() { *this = SerSolution{}; }

  // The message as it is, fields 1 to 18; nothing in the system fills one from a solution.
  Bytes encode_to_bytes() const;

  // A new solution. Decoding for bytes that are not a well-formed message, for a sense other than
  // "Minimize", "Min", "Maximize" or "Max", for a column that the values of its kind give another
  // number of values than `num_samples`, and for a list the solution refuses beside its columns;
  // the timing's errors; SampleIncompatibleVtype for a value that is not of its column's kind.
  // Internal faults: a sample type code above 4, a kind with fewer values than `num_samples`, a
  // result list longer than the first column, and a best sample beyond the objective values.
  // A per-sample list beside a column is read only as far as the samples reach, and no further
  // than the most values a value list of the message can hold (`lists` holds its length): a longer
  // one is refused, or the column short of values faults, before the list takes memory.
  static tessaro_core::solution::Solution decode_from_bytes(std::span<const std::uint8_t> bytes);
  tessaro_core::solution::Solution extract(const SampleLists& lists = {}) const;
};

}  // namespace tessaro_serializer::versions::v0
