// The pieces both solution tables share: the sample order and the number cells.
#include <algorithm>
#include <charconv>
#include <span>
#include <utility>

#include "io/solution_text.hpp"
#include "types/number_text.hpp"

namespace tessaro_io {

using tessaro_core::solution::Solution;

namespace {

// Insertion-sorted runs of this many items, then merged pairwise.
constexpr std::size_t kRun = 32;

// A stable merge sort that only ever moves items, so that it ends with a permutation of `items`
// even when `before` is not a strict weak ordering (std::stable_sort makes no such promise). For
// a strict weak ordering it gives the stable sorted order.
template <class Before>
void stable_merge_sort(std::vector<std::size_t>& items, Before before) {
  const std::size_t n = items.size();
  for (std::size_t lo = 0; lo < n; lo += kRun) {
    const std::size_t hi = std::min(n, lo + kRun);
    for (std::size_t i = lo + 1; i < hi; ++i) {
      const std::size_t item = items[i];
      std::size_t j = i;
      for (; j > lo && before(item, items[j - 1]); --j) items[j] = items[j - 1];
      items[j] = item;
    }
  }
  if (n <= kRun) return;
  std::vector<std::size_t> merged(n);
  for (std::size_t run = kRun; run < n; run *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * run) {
      const std::size_t mid = std::min(n, lo + run);
      const std::size_t hi = std::min(n, lo + 2 * run);
      std::size_t a = lo, b = mid, out = lo;
      // The right item goes first only when it comes strictly before: equal items keep their order.
      while (a < mid && b < hi) merged[out++] = before(items[b], items[a]) ? items[b++] : items[a++];
      while (a < mid) merged[out++] = items[a++];
      while (b < hi) merged[out++] = items[b++];
    }
    items.swap(merged);
  }
}

// Appends `text`, right-aligned in `width` characters, where the text is the part of `out` from
// `start` on (ASCII).
void right_align_from(std::string& out, std::size_t start, std::size_t width) {
  const std::size_t length = out.size() - start;
  if (length < width) out.insert(start, width - length, ' ');
}

// The trailing zeros of the text from `start` on, dropped in place.
void trim_trailing_zeros_from(std::string& out, std::size_t start) {
  const std::string_view text(out.data() + start, out.size() - start);
  if (text.find('.') == std::string_view::npos || text.find('e') != std::string_view::npos) return;
  std::size_t end = out.size();
  while (out[end - 1] == '0' && out[end - 2] != '.') --end;
  out.resize(end);
}

// Scientific when the decimal text of a whole number is longer than `width`.
void append_whole_cell(std::string& out, std::uint64_t magnitude, bool negative, std::size_t width) {
  char text[21];
  char* first = text;
  if (negative) *first++ = '-';
  const char* const end = std::to_chars(first, text + sizeof text, magnitude).ptr;
  const auto length = static_cast<std::size_t>(end - text);
  if (length <= width) {
    out.append(text, length);
    return;
  }
  const std::size_t start = out.size();
  tessaro_types::append_integer_scientific(out, magnitude, negative);
  right_align_from(out, start, std::min(width, kMaxCellWidth));
}

}  // namespace

std::vector<std::size_t> sorted_sample_order(const Solution& solution) {
  std::vector<std::size_t> order(solution.num_rows());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A list that is absent, or shorter than the rows, gives no key where it has no entry.
  const std::vector<bool> no_flags;
  const std::vector<bool>& feasible = solution.feasible() ? *solution.feasible() : no_flags;
  const auto values_of = [](const std::optional<std::vector<double>>& list) {
    return list ? std::span<const double>(*list) : std::span<const double>();
  };
  const std::span<const double> objective = values_of(solution.obj_values());
  const std::span<const double> raw = values_of(solution.raw_energies());
  const std::span<const std::uint64_t> counts(solution.counts());
  const bool maximize = solution.sense() == tessaro_types::Sense::Maximize;
  stable_merge_sort(order, [&](std::size_t a, std::size_t b) {
    if (a < feasible.size() && b < feasible.size() && feasible[a] != feasible[b]) return bool(feasible[a]);
    // Equal values, and NaN beside anything, tell nothing.
    if (a < objective.size() && b < objective.size()) {
      if (objective[a] < objective[b]) return !maximize;
      if (objective[a] > objective[b]) return maximize;
    }
    if (a < raw.size() && b < raw.size()) {
      if (raw[a] < raw[b]) return !maximize;
      if (raw[a] > raw[b]) return maximize;
    }
    if (a < counts.size() && b < counts.size()) return counts[a] > counts[b];
    return false;
  });
  return order;
}

void append_real_cell(std::string& out, std::size_t width, double value) {
  width = std::min(width, kMaxCellWidth);
  const std::size_t start = out.size();
  tessaro_types::append_fixed_decimals(out, value, 0);
  const std::size_t whole = out.size() - start;
  out.resize(start);
  if (width < whole + 2) {
    tessaro_types::append_scientific(out, value, width >= 4 ? width - 4 : 0);
    right_align_from(out, start, width);
    return;
  }
  tessaro_types::append_fixed_decimals(out, value, width - whole - 1);
  right_align_from(out, start, width);
  trim_trailing_zeros_from(out, start);
}

std::string format_real_cell(std::size_t width, double value) {
  std::string out;
  append_real_cell(out, width, value);
  return out;
}

std::string trim_trailing_zeros(std::string_view text) {
  std::string out(text);
  trim_trailing_zeros_from(out, 0);
  return out;
}

void append_integer_cell(std::string& out, std::int64_t value, std::size_t width) {
  // The magnitude in unsigned arithmetic, so that the smallest value has one too.
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  append_whole_cell(out, magnitude, value < 0, width);
}

void append_count_cell(std::string& out, std::uint64_t count, std::size_t width) {
  append_whole_cell(out, count, false, width);
}

std::string format_integer_cell(std::int64_t value, std::size_t width) {
  std::string out;
  append_integer_cell(out, value, width);
  return out;
}

std::string format_count_cell(std::uint64_t count, std::size_t width) {
  std::string out;
  append_count_cell(out, count, width);
  return out;
}

}  // namespace tessaro_io
