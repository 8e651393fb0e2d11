/*
 * Converts and checks what passes between message fields and library objects: texts and codes to
 * enumerators, flags to packed bits and back, names to slots. For a solution the steps have an
 * order: the raw bytes are surveyed to bound its lists before the parse, lists that were cut are
 * then checked against the rows, and feasibility is derived from the results. Unknown texts and
 * wrong lengths are thrown as errors, while an unknown column code is raised as a fault.
 */
#include "serializer/utils.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "core/table_hash.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"
#include "serializer/encode.hpp"
#include "types/excerpt.hpp"
#include "util/bits.hpp"

namespace tessaro_serializer {

using tessaro_core::solution::ColumnKind;
using tessaro_types::Sense;

// The match is exact, case included: "min" ends in the throw.
Sense sense_from_text(std::string_view text) {
  if (text == "Minimize" || text == "Min") return Sense::Minimize;
  if (text == "Maximize" || text == "Max") return Sense::Maximize;
  throw tessaro_error::variant_not_found();
}

tessaro_types::Vtype vtype_from_text(std::string_view text) {
  tessaro_types::VtypeIter it;
  for (tessaro_types::Vtype vtype; it.next(vtype);) {
    // Comparing with to_string keeps reading in step with the spelling it gives, without a second
    // table of names.
    if (tessaro_types::to_string(vtype) == text) return vtype;
  }
  throw tessaro_error::variant_not_found();
}

namespace {

using tessaro_core::solution::kColumnKinds;

// The kind whose code `code` is, if any.
std::optional<ColumnKind> kind_of_code(std::uint8_t code) noexcept {
  // The row's index becomes the enumerator, so kColumnKinds must list its rows in the order of
  // ColumnKind's values.
  for (std::size_t k = 0; k < kColumnKinds.size(); ++k) {
    if (kColumnKinds[k].code == code) return static_cast<ColumnKind>(k);
  }
  return std::nullopt;
}

// Each kind's code is its own, and none is that of a variable without a column.
static_assert([] {
  for (std::size_t k = 0; k < kColumnKinds.size(); ++k) {
    if (kColumnKinds[k].code == kNoColumnCode) return false;
    for (std::size_t j = 0; j < k; ++j) {
      if (kColumnKinds[j].code == kColumnKinds[k].code) return false;
    }
  }
  return true;
}(), "two column kinds of one sample type code, or one of the code of a variable without a column");

}  // namespace

std::uint8_t sample_type_code(ColumnKind kind) noexcept { return tessaro_core::solution::column_kind_row(kind).code; }

// Three outcomes: a kind, nothing for a variable without a column, and a fault for any other code.
std::optional<ColumnKind> column_kind_of(std::uint8_t code) {
  if (const std::optional<ColumnKind> kind = kind_of_code(code)) return kind;
  if (code != kNoColumnCode) tessaro_error::raise_fault("internal error: entered unreachable code: invalid vtype number");
  return std::nullopt;
}

void for_each_column(std::span<const std::string> names, std::span<const std::uint8_t> codes,
                     const std::function<void(const std::string&, ColumnKind)>& column) {
  // The shorter list sets the end: with 2 names and 3 codes the third code is not looked at, so
  // even an unknown one raises no fault. A variable without a column is skipped but still takes up
  // its position in both lists.
  const std::size_t walked = std::min(names.size(), codes.size());
  for (std::size_t i = 0; i < walked; ++i) {
    if (const std::optional<ColumnKind> kind = column_kind_of(codes[i])) column(names[i], *kind);
  }
}

// Asks kind_of_code rather than column_kind_of, so an unknown code counts as no column here
// instead of raising a fault.
bool has_column(std::span<const std::string> names, std::span<const std::uint8_t> codes) {
  const std::size_t walked = std::min(names.size(), codes.size());
  return std::any_of(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(walked),
                     [](std::uint8_t code) { return kind_of_code(code).has_value(); });
}

SampleLists::SampleLists(std::span<const std::uint8_t> bytes, std::uint32_t num_samples_number,
                         std::uint32_t counts_number, std::uint32_t obj_values_number,
                         std::uint32_t raw_energies_number, std::span<const ValueList> values) {
  std::uint64_t samples = 0;
  // The most values each value list can hold: a delimited run its bits' worth (of a bit field met
  // twice the last run counts, which the sum bounds), any other entry one. At most 8 bits a byte
  // of the input.
  std::vector<std::uint64_t> held(values.size(), 0);
  wire::survey(bytes, [&](std::uint32_t number, wire::WireType type, std::uint64_t value) {
    // A later occurrence overwrites an earlier one, as protobuf has it for a singular field.
    if (number == num_samples_number && type == wire::WireType::Varint) samples = value;
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (number != values[k].number) continue;
      // A run of 16 bytes counts as 2 values of 64 bits or 128 values of one bit. Runs of the same
      // field add up.
      held[k] += type == wire::WireType::LengthDelimited ? value * 8 / values[k].bits : 1;
    }
  });
  // The announced number of samples is believed only as far as the longest value list could bear
  // it out: 1000 samples over 16 bytes of one-bit values give min(1000, 128) = 128 rows. Without
  // value lists the bound is 0.
  const std::uint64_t rows = std::min(samples, held.empty() ? 0 : *std::max_element(held.begin(), held.end()));
  rooms = {wire::Room{counts_number, rows}, wire::Room{obj_values_number, rows},
           wire::Room{raw_energies_number, rows}};
}

bool SampleLists::cut() const noexcept {
  return std::any_of(rooms.begin(), rooms.end(), [](const wire::Room& room) { return room.cut(); });
}

void check_cut_lists(const SampleLists& lists, std::size_t rows, bool with_energies) {
  if (!lists.cut()) return;
  using tessaro_core::solution::Solution;
  // The order of the solution's own check.
  Solution::check_length("counts", static_cast<std::size_t>(lists.counts()), rows);
  if (!with_energies) return;
  // A list of no entries passes for the energies and objective values, whereas counts is compared
  // even when it is empty.
  if (lists.raw_energies() != 0) Solution::check_length("raw_energies", lists.raw_energies(), rows);
  if (lists.obj_values() != 0) Solution::check_length("obj_values", lists.obj_values(), rows);
}

void too_few_values(ColumnKind kind, const std::string& name) {
  tessaro_error::raise_fault(std::string("SerSolution: too few ") + tessaro_core::solution::kind_name(kind) +
                             " values for column '" + tessaro_types::excerpt(name) + "'");
}

// Clamps to the largest value instead of wrapping: a wrapped product would be a small number, and
// bits_held would then report fewer bits than the field has.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<std::uint64_t>::max();
  return product;
}

// Rounds up to whole bytes, 9 bits taking 2, without the sum bits + 7, which could overflow.
BitWriter::BitWriter(std::uint64_t bits) : out_(static_cast<std::size_t>(bits / 8 + (bits % 8 != 0))) {}

void BitWriter::emit(std::uint64_t word) {
  // A whole word must still fit. For 70 announced bits the buffer has 9 bytes, so one word is
  // stored and a second is refused; the last 6 bits are left to finish.
  TESSARO_CHECK(out_.size() - pos_ >= 8, "bit field: more bits than announced");
  // The word's bytes, low first, in one store (a byte at a time cost 73 instructions a word).
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(out_.data() + pos_, &word, 8);
  pos_ += 8;
}

Bytes BitWriter::finish() && {
  // After 70 bits, 6 are pending and take 1 byte, which must be exactly what is left of the
  // buffer. Stopping at 64 bits leaves 1 byte against a tail of 0 and fails the check.
  const std::size_t tail = (filled_ + 7) / 8;
  TESSARO_CHECK(out_.size() - pos_ == tail, "bit field: a number of bits other than announced");
  for (std::size_t i = 0; i < tail; ++i) out_[pos_++] = static_cast<std::uint8_t>(word_ >> (8 * i));
  return std::move(out_);
}

// A field of 2 bytes asked for 20 bits gives 16.
std::uint64_t bits_held(std::span<const std::uint8_t> field, std::uint64_t wanted) noexcept {
  return std::min(wanted, saturating_mul(field.size(), 8));
}

std::vector<std::uint64_t> field_bits(std::span<const std::uint8_t> field, std::uint64_t first, std::size_t count) {
  // The first comparison guards the second, whose subtraction would wrap if `first` lay beyond the
  // field. In 2 bytes, 6 bits from bit 10 pass and 7 do not.
  TESSARO_CHECK(first <= saturating_mul(field.size(), 8) && count <= field.size() * 8 - first,
                "bit field: reading beyond its bits");
  return tessaro_util::read_bits(field, first, count);
}

std::string constraint_name_at(std::uint64_t position) { return "c" + std::to_string(position); }

// The names a, b, a give the distinct names a, b and the slots 0, 1, 0.
NameSlots name_slots(std::span<const std::string> names) {
  NameSlots slots;
  slots.slot.reserve(names.size());
  std::unordered_map<std::string_view, std::size_t, tessaro_core::StringHash> slot_of;
  for (const std::string& name : names) {
    // The size is taken before the push below, so it is the index a new name is about to get; for
    // a repeated name try_emplace keeps the first index.
    const auto [it, fresh] = slot_of.try_emplace(name, slots.distinct.size());
    if (fresh) slots.distinct.push_back(name);
    slots.slot.push_back(it->second);
  }
  return slots;
}

void set_results(tessaro_core::solution::Solution& solution, std::size_t samples,
                 tessaro_core::solution::Solution::Results constraints,
                 tessaro_core::solution::Solution::Results variable_bounds) {
  // Without results the solution's feasibility is left as it is, not set to all true.
  if (constraints.empty() && variable_bounds.empty()) return;
  for (const auto* results : {&constraints, &variable_bounds}) {
    for (const auto& [name, values] : *results) {
      // Entry i clears feasible[i] below, so more entries than samples would write past its end.
      // Fewer are accepted, and the samples without an entry stay feasible.
      TESSARO_CHECK(values.size() <= samples, "SerSolution: the results of '" + tessaro_types::excerpt(name) +
                                                   "' outnumber the samples");
    }
  }
  std::vector<bool> feasible(samples, true);
  for (const auto* results : {&constraints, &variable_bounds}) {
    for (const auto& entry : *results) {
      // The false flags only, found a word at a time.
      const auto words = entry.second.words();
      for (std::size_t w = 0; w < words.size(); ++w) {
        std::uint64_t unset = ~words[w];
        // Inverting also sets the unused bits of the last word, which would read as false flags.
        // With 70 entries, word 1 has past = 6 and keeps its low 6 bits; word 0 has past = 70 and
        // is kept whole.
        if (const std::size_t past = entry.second.size() - 64 * w; past < 64) unset &= (std::uint64_t{1} << past) - 1;
        // Each round clears the lowest set bit: in word 1, an `unset` of binary 1010 marks samples
        // 65 and 67 infeasible.
        for (; unset != 0; unset &= unset - 1) {
          feasible[64 * w + static_cast<std::size_t>(std::countr_zero(unset))] = false;
        }
      }
    }
  }
  // The results are moved out only now, once feasibility has been derived from them.
  solution.set_constraint_results(std::move(constraints));
  solution.set_variable_bound_results(std::move(variable_bounds));
  solution.set_feasible(std::move(feasible));
}

tessaro_core::solution::Solution read_solution(const std::function<tessaro_core::solution::Solution()>& read) {
  try {
    return read();
  } catch (const tessaro_error::TessaroError& error) {
    // Other kinds, such as the Decoding error of a failed parse, go on unchanged.
    if (error.kind() != tessaro_error::ErrorKind::SampleIncorrectLength) throw;
    throw_message_refused("SerSolution", error.text());
  }
}

}  // namespace tessaro_serializer
