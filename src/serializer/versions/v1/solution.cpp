#include "serializer/versions/v1/solution.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "error/fault.hpp"
#include "serializer/encode.hpp"
#include "serializer/utils.hpp"
#include "serializer/versions/v0/timing.hpp"
#include "util/huge_pages.hpp"

namespace tessaro_serializer::versions::v1 {

using tessaro_core::solution::Column;
using tessaro_core::solution::ColumnKind;
using tessaro_core::solution::kind_index;
using tessaro_core::solution::kNumColumnKinds;
using tessaro_core::solution::saturate;
using tessaro_core::solution::Solution;

namespace {

// The result table of a map: `samples` rows, one column per entry in the map's order, row by row;
// the cells beyond a shorter list are false.
Bytes result_table(const Solution::Results& results, std::uint64_t samples) {
  BitWriter table(saturating_mul(samples, results.size()));
  for (std::size_t row = 0; row < samples; ++row) {
    for (std::size_t k = 0; k < results.size(); ++k) {
      const auto list = results.flags(k);
      table.push(row < list.size() && list[row]);
    }
  }
  return std::move(table).finish();
}

std::vector<std::string> names_of(const Solution::Results& results) {
  std::vector<std::string> names;
  names.reserve(results.size());
  for (const auto& entry : results) names.push_back(entry.first);
  return names;
}

void check_results(const Solution::Results& results, std::size_t samples) {
  for (const auto& [name, values] : results) {
    TESSARO_CHECK(values.size() <= samples,
                  "SerSolution: the results of '" + name + "' are more than the first column's values");
  }
}

}  // namespace

SerSolution SerSolution::create(const Solution& solution) {
  SerSolution message;
  message.fill(solution);
  return message;
}

void SerSolution::fill(const Solution& solution) {
  const std::size_t samples = solution.num_rows();
  // A solution keeps its columns of one length; a shorter one would shift the bits of every later
  // column of its kind.
  for (const auto& [name, column] : solution.columns()) {
    TESSARO_CHECK(column.size() == samples, "SerSolution: column '" + name + "' has " +
                                                std::to_string(column.size()) + " values, the first column has " +
                                                std::to_string(samples));
  }
  check_results(solution.constraint_results(), samples);
  check_results(solution.variable_bounds(), samples);
  std::optional<Bytes> timing_bytes;
  if (solution.timing()) timing_bytes = v0::SerTiming::create(*solution.timing()).encode_to_bytes();

  clear();
  num_samples = samples;
  variable_names = solution.variable_names();
  sense = std::string(tessaro_types::to_string(solution.sense()));
  timing = std::move(timing_bytes);
  counts = solution.counts();
  if (solution.obj_values()) obj_values = *solution.obj_values();
  if (solution.raw_energies()) raw_energies = *solution.raw_energies();

  std::array<std::uint64_t, kNumColumnKinds> of_kind{};
  for (const auto& entry : solution.columns()) ++of_kind[kind_index(entry.second.kind())];
  n_bins = of_kind[kind_index(ColumnKind::Binary)];
  n_spins = of_kind[kind_index(ColumnKind::Spin)];
  BitWriter bin_bits(saturating_mul(samples, n_bins));
  BitWriter spin_bits(saturating_mul(samples, n_spins));
  ints.reserve(saturating_mul(samples, of_kind[kind_index(ColumnKind::Integer)]));
  reals.reserve(saturating_mul(samples, of_kind[kind_index(ColumnKind::Real)]));
  sample_types.reserve(solution.num_columns());
  // A packed column holds the field's bits; the values of another are taken to bits by `bit`.
  const auto push_bits = [](BitWriter& into, const Column& column, bool (*bit)(double)) {
    if (column.packed()) {
      into.push_words(column.bits().data(), column.size());
    } else {
      into.push_each(column.values(), bit);
    }
  };
  for (const auto& entry : solution.columns()) {
    const Column& column = entry.second;
    sample_types.push_back(sample_type_code(column.kind()));
    switch (column.kind()) {
      case ColumnKind::Binary:
        push_bits(bin_bits, column, binary_bit);
        break;
      case ColumnKind::Spin:
        push_bits(spin_bits, column, spin_bit);
        break;
      case ColumnKind::Integer:
        for (double v : column.values()) ints.push_back(saturate<std::int64_t>(v));
        break;
      case ColumnKind::Real:
        reals.insert(reals.end(), column.values().begin(), column.values().end());
        break;
    }
  }
  bins = std::move(bin_bits).finish();
  spins = std::move(spin_bits).finish();

  n_constraints = solution.constraint_results().size();
  constraint_names = names_of(solution.constraint_results());
  constraints = result_table(solution.constraint_results(), samples);
  n_variable_bounds = solution.variable_bounds().size();
  variable_bound_names = names_of(solution.variable_bounds());
  variable_bounds = result_table(solution.variable_bounds(), samples);
}

Bytes SerSolution::encode_to_bytes() const { return wire::encode(*this); }

Bytes encode_solution_message(const Solution& solution) { return SerSolution::create(solution).encode_to_bytes(); }

Solution SerSolution::decode_from_bytes(std::span<const std::uint8_t> bytes) {
  // bins and spins (bit fields), ints, reals.
  constexpr ValueList kValues[] = {{6, 1}, {8, 1}, {10, 8}, {11, 64}};
  SampleLists lists(bytes, 1, 12, 13, 14, kValues);
  // A column takes `num_samples` values of its kind, and no list has more columns than sample types.
  std::uint64_t types = 0;
  wire::survey(bytes, [&](std::uint32_t number, wire::WireType type, std::uint64_t value) {
    if (number == 5 && type == wire::WireType::LengthDelimited) types = value;
  });
  const std::uint64_t values = saturating_mul(lists.rooms[0].room, types);
  const wire::Room more[] = {{10, values}, {11, values}};
  return parse_solution<SerSolution>(bytes, lists, more, [](const SerSolution& message) {
           return has_column(message.variable_names, message.sample_types);
         }).extract(lists);
}

namespace {

// The results of one bit field: rows of `width` bits, as many whole rows as the field holds of
// `samples`; bit k of a row goes to the k-th name (names beyond the row's width, and bits beyond
// the names, are passed over). A name given twice collects the bits of both positions. Without
// names given, the names are `default_names`, or "c0", "c1", ... when that is null.
Solution::Results read_results(std::span<const std::uint8_t> field, std::uint64_t samples, std::uint64_t width,
                               const std::vector<std::string>& given,
                               const std::vector<std::string>* default_names) {
  Solution::Results results;
  if (width == 0) return results;
  const std::uint64_t rows = bits_held(field, saturating_mul(samples, width)) / width;
  if (rows == 0) return results;
  // A whole row is in the field, so `width` is bounded by the input.
  std::vector<std::string> defaults;
  const std::vector<std::string>* names = &given;
  if (given.empty()) {
    if (default_names != nullptr) {
      names = default_names;
    } else {
      defaults.reserve(static_cast<std::size_t>(width));
      for (std::uint64_t k = 0; k < width; ++k) defaults.push_back(constraint_name_at(k));
      names = &defaults;
    }
  }
  const auto used = static_cast<std::size_t>(std::min<std::uint64_t>(width, names->size()));
  const NameSlots slots = name_slots(std::span(*names).first(used));
  // The rows' bits as words, then each list's bits straight into the table's words.
  const auto n = static_cast<std::size_t>(rows);
  const auto w = static_cast<std::size_t>(width);
  return Solution::Results::from_bit_rows(std::vector<std::string>(slots.distinct.begin(), slots.distinct.end()),
                                          slots.slot, field_bits(field, 0, n * w), n, w);
}

}  // namespace

Solution SerSolution::extract(const SampleLists& lists) const {
  return read_solution([&] {
    Solution solution(sense_from_text(sense));
    solution.set_counts(counts);
    if (!obj_values.empty()) solution.set_obj_values(obj_values);
    if (!raw_energies.empty()) solution.set_raw_energies(raw_energies);
    if (timing) solution.set_timing(v0::SerTiming::decode_from_bytes(*timing));

    // Columns: the next `num_samples` values of their kind's list, each kind read from its own
    // position. Binary and spin columns take their bits as they are, as packed columns.
    const auto held_of = [&](ColumnKind kind) -> std::uint64_t {
      switch (kind) {
        case ColumnKind::Binary: return bits_held(bins, saturating_mul(num_samples, n_bins));
        case ColumnKind::Spin: return bits_held(spins, saturating_mul(num_samples, n_spins));
        case ColumnKind::Integer: return ints.size();
        case ColumnKind::Real: return reals.size();
      }
      return 0;
    };
    std::array<std::uint64_t, kNumColumnKinds> held{};
    for (std::size_t k = 0; k < held.size(); ++k) held[k] = held_of(static_cast<ColumnKind>(k));
    std::array<std::uint64_t, kNumColumnKinds> taken{};
    bool first = true;
    for_each_column(variable_names, sample_types, [&](const std::string& name, ColumnKind kind) {
      const std::size_t k = kind_index(kind);
      if (num_samples > held[k] - taken[k]) too_few_values(kind, name);
      const auto n = static_cast<std::size_t>(num_samples);
      if (std::exchange(first, false)) check_cut_lists(lists, n, true);
      const auto from = static_cast<std::size_t>(taken[k]);
      switch (kind) {
        case ColumnKind::Binary:
          solution.store(name, Column::from_bits(kind, field_bits(bins, taken[k], n), n));
          break;
        case ColumnKind::Spin:
          solution.store(name, Column::from_bits(kind, field_bits(spins, taken[k], n), n));
          break;
        case ColumnKind::Integer: {
          std::vector<double> values = tessaro_util::reserved_on_huge_pages<double>(n);
          for (std::size_t j = 0; j < n; ++j) values.push_back(static_cast<double>(ints[from + j]));
          solution.store(name, Column::tolerant(ColumnKind::Integer, std::move(values), std::nullopt, name));
          break;
        }
        case ColumnKind::Real: {
          std::vector<double> values = tessaro_util::reserved_on_huge_pages<double>(n);
          values.insert(values.end(), reals.begin() + from, reals.begin() + from + n);
          solution.store(name, Column(ColumnKind::Real, std::move(values)));
          break;
        }
      }
      taken[k] += num_samples;
    });

    Solution::Results read_constraints =
        read_results(constraints, num_samples, n_constraints, constraint_names, nullptr);
    Solution::Results read_bounds =
        read_results(variable_bounds, num_samples, n_variable_bounds, variable_bound_names, &variable_names);
    if (!read_constraints.empty() || !read_bounds.empty()) {
      // Every feasibility flag stands for a sample with a result in the message.
      if (num_samples > saturating_mul(constraints.size() + variable_bounds.size(), 8)) {
        throw_message_refused("SerSolution", "num_samples " + std::to_string(num_samples) +
                                                 " exceeds the samples the message holds");
      }
      set_results(solution, static_cast<std::size_t>(num_samples), std::move(read_constraints),
                  std::move(read_bounds));
    }
    return solution;
  });
}

}  // namespace tessaro_serializer::versions::v1
