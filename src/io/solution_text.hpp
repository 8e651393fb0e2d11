// The plain text of a solution: a table of samples (column layout) or of variables (row layout),
// then a summary. Both layouts show the samples in one order, build their cells by the rules
// below and count widths in characters (Unicode scalar values), padding with blanks.
//
// A per-sample list shorter than the samples (objective values, raw energies, feasibility flags,
// counts) is absent where it has no entry: its cells show "?" there and it gives no sort key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/solution/solution.hpp"
#include "io/format.hpp"

namespace tessaro_io {

// The widest a cell formatter pads or rounds to; a wider formatting width is taken as this one,
// so that a huge `max_col_len` cannot make a huge cell. Widths that come from names and from the
// cells themselves are not limited.
inline constexpr std::size_t kMaxCellWidth = 65535;

// The sample indices 0 to n - 1 in the order both layouts show them: feasible first, then by
// objective value (lowest first when minimising, highest when maximising), then by raw energy in
// the same way, then by larger count, then in storage order. A NaN value tells no two samples
// apart; the sort is a stable merge sort, which gives a permutation whatever the keys hold.
std::vector<std::size_t> sorted_sample_order(const tessaro_core::solution::Solution& solution);

// A real number for a cell of `width` characters: fixed notation right-aligned in `width` with as
// many decimals as fit after the rounded whole part (at least one), trailing zeros trimmed; or,
// when not even one decimal fits, scientific notation with width - 4 mantissa decimals (none below
// width 4), right-aligned in `width` and longer when it does not fit. (5, 3.14159) -> "3.142",
// (5, 12.5) -> "12.5", (7, 123456.7) -> "1.235e5", (4, 99.96) -> " 1e2", (5, NaN) -> "  NaN".
std::string format_real_cell(std::size_t width, double value);
void append_real_cell(std::string& out, std::size_t width, double value);

// Drops trailing '0's of a text with a '.' and no 'e', keeping one digit after the point:
// "3.000" -> "3.0", "-1.500" -> "-1.5", " 12.50" -> " 12.5"; other texts are returned as they are.
std::string trim_trailing_zeros(std::string_view text);

// The decimal text of an integer or a count, unpadded; when it is longer than `width`, scientific
// notation with every significant digit, right-aligned in `width`: (123456, 5) -> "1.23456e5",
// (100000, 5) -> "  1e5", (-120, 5) -> "-120", (-120, 3) -> "-1.2e2".
std::string format_integer_cell(std::int64_t value, std::size_t width);
std::string format_count_cell(std::uint64_t count, std::size_t width);
void append_integer_cell(std::string& out, std::int64_t value, std::size_t width);
void append_count_cell(std::string& out, std::uint64_t count, std::size_t width);

// "\n\nTotal samples: {sum of counts}\nUnique samples: {rows}\nTotal variables: {columns}", then
// with a timing "\n\nTiming:\nTotal: {seconds}s" (0 when the end lies before the start) and, with
// a QPU time, "\nQPU: {seconds}s".
std::string solution_summary(const tessaro_core::solution::Solution& solution);

// One line per shown sample, one column per variable as far as `max_line_len` allows, the four
// metadata columns before, after or hidden, "..." marking what was cut, then the summary.
// `layout` and `max_var_name_len` are not read.
std::string render_solution_columns(const tessaro_core::solution::Solution& solution,
                                    const SolutionPrintSettings& settings);

// One line per shown variable labelled with its name, one column per sample as far as
// `max_line_len` allows (keeping four characters for " ..."), the four metadata lines before,
// after or hidden, set apart by a rule of "─", then the summary. `layout` is not read.
std::string render_solution_rows(const tessaro_core::solution::Solution& solution,
                                 const SolutionPrintSettings& settings);

}  // namespace tessaro_io
