// The solution message of layout 1, the layout every solution is written in. It is built for size:
// the columns are grouped by kind, binary and spin values travel as one bit each, integer values as
// 64-bit integers and real values as doubles, and the per-constraint and per-variable-bound results
// as one bit each. Feasibility is not stored: the reader derives it from the results.
//
// Bit fields (`bins`, `spins`, `constraints`, `variable_bounds`) hold no count of their own; the
// reader takes it from `num_samples` and the matching count field. Column values are grouped column
// after column, each column's values in sample order; results are grouped sample after sample, in
// the order of their names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/solution/solution.hpp"
#include "serializer/utils.hpp"
#include "serializer/wire/message.hpp"

namespace tessaro_serializer::versions::v1 {

using wire::Bytes;

struct SerSolution {
  std::uint64_t num_samples = 0;  // values in every column
  std::vector<std::string> variable_names;
  std::string sense;            // "Minimize" or "Maximize" ("Min" and "Max" read too)
  std::optional<Bytes> timing;  // a SerTiming's encoding; present, also empty, when there is a timing
  Bytes sample_types;           // one code per column: 0 binary, 1 spin, 2 integer, 3 real, 4 none
  Bytes bins;
  std::uint64_t n_bins = 0;
  Bytes spins;  // bit 1 is -1, bit 0 is +1
  std::uint64_t n_spins = 0;
  std::vector<std::int64_t> ints;
  std::vector<double> reals;
  std::vector<std::uint64_t> counts;
  std::vector<double> obj_values;
  std::vector<double> raw_energies;
  Bytes constraints;
  std::uint64_t n_constraints = 0;
  std::vector<std::string> constraint_names;
  Bytes variable_bounds;
  std::uint64_t n_variable_bounds = 0;
  std::vector<std::string> variable_bound_names;

  using Layout = wire::message<
      "SerSolution", wire::field<1, "num_samples", &SerSolution::num_samples>,
      wire::field<2, "variable_names", &SerSolution::variable_names>, wire::field<3, "sense", &SerSolution::sense>,
      wire::field<4, "timing", &SerSolution::timing>, wire::field<5, "sample_types", &SerSolution::sample_types>,
      wire::field<6, "bins", &SerSolution::bins>, wire::field<7, "n_bins", &SerSolution::n_bins>,
      wire::field<8, "spins", &SerSolution::spins>, wire::field<9, "n_spins", &SerSolution::n_spins>,
      wire::field<10, "ints", &SerSolution::ints>, wire::field<11, "reals", &SerSolution::reals>,
      wire::field<12, "counts", &SerSolution::counts>, wire::field<13, "obj_values", &SerSolution::obj_values>,
      wire::field<14, "raw_energies", &SerSolution::raw_energies>,
      wire::field<17, "constraints", &SerSolution::constraints>,
      wire::field<18, "n_constraints", &SerSolution::n_constraints>,
      wire::field<21, "constraint_names", &SerSolution::constraint_names>,
      wire::field<19, "variable_bounds", &SerSolution::variable_bounds>,
      wire::field<20, "n_variable_bounds", &SerSolution::n_variable_bounds>,
      wire::field<22, "variable_bound_names", &SerSolution::variable_bound_names>>;

  static SerSolution create(const tessaro_core::solution::Solution& solution);
  // Every field from the solution, replacing what was there. `num_samples` is the first column's
  // length (0 without columns). Binary values give bit 1 when they truncate to 1, spin values when
  // they truncate to -1; integer values are truncated, saturating (NaN gives 0). The result maps go
  // in their order. Internal faults, before anything is set: a column of another length than the
  // first, a result list longer than the first column, and a time before the epoch.
  void fill(const tessaro_core::solution::Solution& solution);
  void clear() { *this = SerSolution{}; }

  Bytes encode_to_bytes() const;

  // A new solution. Decoding for bytes that are not a well-formed message, for a sense other than
  // "Minimize", "Min", "Maximize" or "Max", and for a message whose lists disagree with its
  // samples; the timing's errors; SampleIncompatibleVtype for an integer that turns into a double
  // outside the 64-bit range. Internal faults: a sample type code above 4, too few values for the
  // columns of a kind, a result list longer than `num_samples` (a name repeated in field 21 or 22).
  // A per-sample list beside a column is read only as far as the samples reach, and no further
  // than the most values a value list of the message can hold (`lists` holds its length): a longer
  // one is refused, or the column short of values faults, before the list takes memory.
  static tessaro_core::solution::Solution decode_from_bytes(std::span<const std::uint8_t> bytes);
  tessaro_core::solution::Solution extract(const SampleLists& lists = {}) const;
};

// The message's encoding, in one buffer of its exact length.
Bytes encode_solution_message(const tessaro_core::solution::Solution& solution);

}  // namespace tessaro_serializer::versions::v1
