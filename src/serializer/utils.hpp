// What the solution layouts share: the sense by its text, the sample type codes of columns, and
// bit fields (bits packed eight to a byte, least significant bit first).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/solution/column.hpp"
#include "core/solution/solution.hpp"
#include "serializer/encode.hpp"
#include "serializer/wire/reader.hpp"
#include "serializer/wire/wire.hpp"
#include "types/enums.hpp"

namespace tessaro_serializer {

using wire::Bytes;

// "Minimize" or "Min", "Maximize" or "Max", in exact letter case; any other text is TessaroError
// Decoding "Matching variant not found".
tessaro_types::Sense sense_from_text(std::string_view text);

// The variable type named exactly (in letter case too) "Binary", "InvertedBinary", "Spin",
// "Integer" or "Real"; any other text is TessaroError Decoding "Matching variant not found".
tessaro_types::Vtype vtype_from_text(std::string_view text);

// The sample type code of a variable without a column; no kind has it.
inline constexpr std::uint8_t kNoColumnCode = 4;

// The sample type code of a column: its kind's code in the list of kinds (0 Binary, 1 Spin,
// 2 Integer, 3 Real).
std::uint8_t sample_type_code(tessaro_core::solution::ColumnKind kind) noexcept;

// The column kind a sample type code stands for; none for kNoColumnCode, a variable without a
// column. Any other code is the internal fault "internal error: entered unreachable code: invalid
// vtype number".
std::optional<tessaro_core::solution::ColumnKind> column_kind_of(std::uint8_t code);

// Walks `names` and `codes` side by side, as far as the shorter of the two reaches, and calls
// `column(name, kind)` for each code of a column kind: kNoColumnCode is passed over, any other
// code the fault of column_kind_of.
void for_each_column(std::span<const std::string> names, std::span<const std::uint8_t> codes,
                     const std::function<void(const std::string&, tessaro_core::solution::ColumnKind)>& column);

// Whether the walk of for_each_column meets a column (a code of a column kind).
bool has_column(std::span<const std::string> names, std::span<const std::uint8_t> codes);

// A list of a solution message's column values, by its field number, with the fewest bits a value
// takes in it: 1 in a bit field, 8 for a byte per value or a varint, 64 for a double.
struct ValueList {
  std::uint32_t number;
  unsigned bits;
};

// The per-sample lists of a solution message, counts, objective values and raw energies, by their
// field numbers, with their rooms and lengths. Beside a column they must hold one entry per sample,
// so a decoder keeps no more than `num_samples` of each, nor more than the most values any of the
// value lists `values` can hold (as a survey of the message finds them, before any list is read):
// a column takes `num_samples` values of its kind, and a message whose kind has fewer fails at that
// column, before its lists are compared with the samples. Without a column they may be of any
// length.
struct SampleLists {
  std::array<wire::Room, 3> rooms{};

  SampleLists() = default;
  SampleLists(std::span<const std::uint8_t> bytes, std::uint32_t num_samples_number, std::uint32_t counts_number,
              std::uint32_t obj_values_number, std::uint32_t raw_energies_number,
              std::span<const ValueList> values);

  // The lengths in the message.
  std::uint64_t counts() const noexcept { return rooms[0].length; }
  std::uint64_t obj_values() const noexcept { return rooms[1].length; }
  std::uint64_t raw_energies() const noexcept { return rooms[2].length; }
  bool cut() const noexcept;
};

// Parses the solution message M with the rooms of `lists` and `more` (lists its other fields bound
// and whose entries past them nothing reads); parses it again without rooms when a per-sample list
// was cut but the message has no column, `has_columns(message)` false, where nothing bounds it.
template <wire::MessageType M, class HasColumns>
M parse_solution(std::span<const std::uint8_t> bytes, SampleLists& lists, std::span<const wire::Room> more,
                 HasColumns&& has_columns) {
  std::vector<wire::Room> rooms(lists.rooms.begin(), lists.rooms.end());
  rooms.insert(rooms.end(), more.begin(), more.end());
  M message = parse_message<M>(bytes, rooms);
  std::copy_n(rooms.begin(), lists.rooms.size(), lists.rooms.begin());
  if (lists.cut() && !has_columns(message)) {
    message = parse_message<M>(bytes);
    lists = SampleLists();
  }
  return message;
}

// Beside the first column's `rows` rows, where the solution compares its lists with the rows: the
// failure of that comparison for lists of the lengths the message holds, when a room cut one (the
// solution holds the entries kept only). `with_energies` says whether the objective values and
// raw energies are in the solution by then.
void check_cut_lists(const SampleLists& lists, std::size_t rows, bool with_energies);

// The internal fault of a column whose kind has too few values left in the message.
[[noreturn]] void too_few_values(tessaro_core::solution::ColumnKind kind, const std::string& name);

// a × b, or the largest 64-bit value when the product does not fit.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept;

// The bit of a binary value: 1 when the value truncates to 1 (its saturating conversion to an
// unsigned 8-bit integer is 1), that is, lies in [1, 2); NaN gives 0. Free of branches, as the
// bits of a solution are as good as random.
inline bool binary_bit(double v) noexcept { return (v >= 1.0) & (v < 2.0); }
// The bit of a spin value: 1 when the value truncates to -1, that is, lies in (-2, -1].
inline bool spin_bit(double v) noexcept { return (v <= -1.0) & (v > -2.0); }

// Builds a bit field of a known number of bits, a 64-bit word at a time.
class BitWriter {
 public:
  explicit BitWriter(std::uint64_t bits);

  void push(bool bit) {
    word_ |= std::uint64_t{bit} << filled_;
    if (++filled_ == 64) {
      emit(word_);
      word_ = 0;
      filled_ = 0;
    }
  }
  // One bit per value, `bit(value)`: whole words of 64 values at a time, the rest one by one.
  template <class Bit>
  void push_each(std::span<const double> values, Bit&& bit) {
    std::size_t i = 0;
    for (; i + 64 <= values.size(); i += 64) {
      std::uint64_t w = 0;
      for (unsigned j = 0; j < 64; ++j) w |= std::uint64_t{bit(values[i + j])} << j;
      emit(word_ | (w << filled_));
      word_ = filled_ == 0 ? 0 : w >> (64 - filled_);
    }
    for (; i < values.size(); ++i) push(bit(values[i]));
  }
  // The first `count` bits of a word list (bit i in bit i % 64 of word i / 64), a word at a time.
  void push_words(const std::uint64_t* words, std::size_t count) {
    const std::size_t whole = count / 64;
    for (std::size_t k = 0; k < whole; ++k) {
      const std::uint64_t w = words[k];
      emit(word_ | (w << filled_));
      word_ = filled_ == 0 ? 0 : w >> (64 - filled_);
    }
    const unsigned rest = count % 64;
    if (rest == 0) return;
    const std::uint64_t w = words[whole] & ((std::uint64_t{1} << rest) - 1);
    word_ |= w << filled_;
    if (filled_ + rest < 64) {
      filled_ += rest;
      return;
    }
    emit(word_);
    word_ = w >> (64 - filled_);  // filled_ > 0 here, as rest < 64
    filled_ = filled_ + rest - 64;
  }
  // The field: the smallest number of bytes that holds the bits pushed, the unused high bits of the
  // last byte 0. Pushing more bits than announced is an internal fault.
  Bytes finish() &&;

 private:
  // Writes 64 bits at the next eight bytes.
  void emit(std::uint64_t word);

  Bytes out_;
  std::size_t pos_ = 0;
  std::uint64_t word_ = 0;
  unsigned filled_ = 0;
};

// The number of bits of `field` that a reader uses: `wanted`, or all of its bits when it has fewer.
std::uint64_t bits_held(std::span<const std::uint8_t> field, std::uint64_t wanted) noexcept;

// Bit k of a bit field; k below 8 × the field's length.
inline bool bit_at(std::span<const std::uint8_t> field, std::uint64_t k) noexcept {
  return ((field[static_cast<std::size_t>(k >> 3)] >> (k & 7)) & 1u) != 0;
}

// `count` bits of `field` (which holds them) from bit `first`, as words (bit i in bit i % 64 of
// word i / 64, the bits past `count` 0), read a word at a time.
std::vector<std::uint64_t> field_bits(std::span<const std::uint8_t> field, std::uint64_t first, std::size_t count);

// "c0", "c1", ...: the name of the constraint at a position, where a message names none.
std::string constraint_name_at(std::uint64_t position);

// Result lists by name: the k-th name files into list `slot[k]`; a repeated name shares the list
// of its first occurrence; `distinct` holds the names in the order they first occur.
struct NameSlots {
  std::vector<std::size_t> slot;
  std::vector<std::string_view> distinct;
};
NameSlots name_slots(std::span<const std::string> names);

// Files the per-constraint and per-variable-bound results in `solution` and, when either map has
// an entry, feasibility flags for `samples` samples: a sample is feasible when every result at its
// position is true (positions beyond a shorter list count as true). A result list longer than
// `samples` is an internal fault, found before anything is set.
void set_results(tessaro_core::solution::Solution& solution, std::size_t samples,
                 tessaro_core::solution::Solution::Results constraints,
                 tessaro_core::solution::Solution::Results variable_bounds);

// The solution that `read` builds; a list of the message that the solution refuses for its
// length (SampleIncorrectLength) is TessaroError Decoding "SerSolution: {the solution's text}".
tessaro_core::solution::Solution read_solution(
    const std::function<tessaro_core::solution::Solution()>& read);

}  // namespace tessaro_serializer
