#include "serializer/versions/v0/solution.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "error/fault.hpp"
#include "serializer/encode.hpp"
#include "serializer/utils.hpp"
#include "serializer/versions/v0/timing.hpp"
#include "types/excerpt.hpp"

namespace tessaro_serializer::versions::v0 {

using tessaro_core::solution::ColumnKind;
using tessaro_core::solution::Solution;
using tessaro_types::Sense;

Bytes SerSolution::encode_to_bytes() const { return wire::encode(*this); }

Solution SerSolution::decode_from_bytes(std::span<const std::uint8_t> bytes) {
  // bins (a byte each), spins, ints (varints), reals.
  constexpr ValueList kValues[] = {{4, 8}, {5, 8}, {6, 8}, {7, 64}};
  SampleLists lists(bytes, 1, 8, 9, 11, kValues);
  return parse_solution<SerSolution>(bytes, lists, {}, [](const SerSolution& message) {
           return message.num_samples != 0 && has_column(message.variable_names, message.sample_types);
         }).extract(lists);
}

namespace {

// Every entry has its `vector`: an entry without one drops the results of the whole field.
bool all_present(const std::vector<OptBoolVec>& entries) {
  return !entries.empty() &&
         std::all_of(entries.begin(), entries.end(), [](const OptBoolVec& entry) { return entry.vector.has_value(); });
}

// Every flag true; no flags count as all true.
bool all_true(const std::vector<bool>& flags) { return std::find(flags.begin(), flags.end(), false) == flags.end(); }

// The value at `position` of the list of kind `code`, as a double.
double value_at(const SerSolution& m, std::uint8_t code, std::size_t position) {
  switch (code) {
    case 0: return m.bins[position];
    case 1: return m.spins[position];
    case 2: return static_cast<double>(m.ints[position]);
    default: return m.reals[position];
  }
}

void add_column(Solution& solution, ColumnKind kind, const std::string& name, std::span<const double> values) {
  switch (kind) {
    case ColumnKind::Binary: solution.add_binary(name, values); break;
    case ColumnKind::Spin: solution.add_spin(name, values); break;
    case ColumnKind::Integer: solution.add_integer(name, values); break;
    case ColumnKind::Real: solution.add_real(name, values); break;
  }
}

// Constraint j of every sample's results is "c{j}", for j below the first sample's number of results.
Solution::Results constraint_results(const std::vector<OptBoolVec>& entries) {
  Solution::Results results;
  if (!all_present(entries)) return results;
  const std::size_t width = entries.front().vector->values.size();
  std::vector<std::vector<bool>> lists(width);
  for (const OptBoolVec& entry : entries) {
    const std::vector<bool>& values = entry.vector->values;
    for (std::size_t j = 0; j < std::min(width, values.size()); ++j) lists[j].push_back(values[j]);
  }
  for (std::size_t j = 0; j < width; ++j) results.append(constraint_name_at(j), lists[j]);
  return results;
}

// A key for every name, then result k of every sample's results under the k-th name.
Solution::Results bound_results(const std::vector<OptBoolVec>& entries, const std::vector<std::string>& names) {
  Solution::Results results;
  if (!all_present(entries)) return results;
  const NameSlots slots = name_slots(names);
  std::vector<std::vector<bool>> lists(slots.distinct.size());
  for (const OptBoolVec& entry : entries) {
    const std::vector<bool>& values = entry.vector->values;
    for (std::size_t k = 0; k < std::min(names.size(), values.size()); ++k) lists[slots.slot[k]].push_back(values[k]);
  }
  for (std::size_t d = 0; d < lists.size(); ++d) results.append(std::string(slots.distinct[d]), lists[d]);
  return results;
}

// Maximize when some feasible sample's objective value is not at least the best sample's: the
// best sample is then not the smallest one.
Sense inferred_sense(const Solution& solution, std::optional<std::uint64_t> best) {
  const auto& values = solution.obj_values();
  if (!best || !values) return Sense::Minimize;
  TESSARO_CHECK(*best < values->size(), "SerSolution: best_sample_idx " + std::to_string(*best) +
                                            " is beyond the objective values");
  const auto& feasible = solution.feasible();
  if (!feasible) return Sense::Minimize;
  const double best_value = (*values)[static_cast<std::size_t>(*best)];
  const std::size_t n = std::min(feasible->size(), values->size());
  for (std::size_t k = 0; k < n; ++k) {
    if ((*feasible)[k] && !((*values)[k] >= best_value)) return Sense::Maximize;
  }
  return Sense::Minimize;
}

}  // namespace

Solution SerSolution::extract(const SampleLists& lists) const {
  return read_solution([&] {
    Solution solution(Sense::Minimize);
    // The counts come first: a solution's first column must fit the lists it holds.
    solution.set_counts(counts);
    if (num_samples != 0) {
      // Kind by kind, the values of one sample after another: the k-th column of a kind takes the
      // values at k, k + stride, k + 2 × stride, ...
      const std::array<std::size_t, 4> lengths = {bins.size(), spins.size(), ints.size(), reals.size()};
      std::array<std::size_t, 4> counter{};
      bool first = true;
      for_each_column(variable_names, sample_types, [&](const std::string& name, ColumnKind kind) {
        const std::uint8_t code = sample_type_code(kind);
        const std::size_t length = lengths[code];
        const std::uint64_t stride = length / num_samples;
        if (stride == 0) too_few_values(kind, name);
        const std::size_t k = counter[code];
        const std::uint64_t count = k < length ? (length - k + stride - 1) / stride : 0;
        if (count != num_samples) {
          throw_message_refused("SerSolution", "column '" + tessaro_types::excerpt(name) + "' has " +
                                                   std::to_string(count) + " values, num_samples is " +
                                                   std::to_string(num_samples));
        }
        std::vector<double> values(static_cast<std::size_t>(count));
        for (std::size_t j = 0; j < values.size(); ++j) values[j] = value_at(*this, code, k + j * stride);
        if (std::exchange(first, false)) check_cut_lists(lists, values.size(), false);
        add_column(solution, kind, name, values);
        ++counter[code];
      });
    }
    // A solution with rows holds a list of values per row or none: no values beside its rows read
    // as none, as in layout 1.
    const auto taken = [&](const std::vector<double>& values, const std::vector<bool>& present) {
      return all_true(present) && (!values.empty() || solution.num_rows() == 0);
    };
    // A list cut to the samples (beside a column) is refused by the length the message gives it.
    if (taken(raw_energies, has_raw_energy)) {
      if (lists.rooms[2].cut()) Solution::check_length("raw_energies", lists.raw_energies(), solution.num_rows());
      solution.set_raw_energies(raw_energies);
    }
    if (taken(obj_values, has_obj_value)) {
      if (lists.rooms[1].cut()) Solution::check_length("obj_values", lists.obj_values(), solution.num_rows());
      solution.set_obj_values(obj_values);
    }
    set_results(solution, solution.num_rows(), constraint_results(constraints),
                bound_results(variable_bounds, variable_names));
    if (timing) solution.set_timing(SerTiming::decode_from_bytes(*timing));
    solution.set_sense(sense ? sense_from_text(*sense) : inferred_sense(solution, best_sample_idx));
    return solution;
  });
}

}  // namespace tessaro_serializer::versions::v0
