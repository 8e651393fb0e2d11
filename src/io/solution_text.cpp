// The two texts of a solution: the table (laid out by the print settings) and the debug line.
#include "error/error.hpp"
#include "io/solution_text.hpp"
#include "types/number_text.hpp"

namespace tessaro_io {

using tessaro_core::solution::ResultFlags;
using tessaro_core::solution::Solution;

namespace {

// Whole seconds plus nanoseconds / 1e9.
double seconds_of(const tessaro_core::solution::Duration& duration) {
  // Both parts become doubles before the division, so the fraction survives: 2 seconds and
  // 500000000 nanoseconds give 2.5.
  return static_cast<double>(duration.seconds) + static_cast<double>(duration.nanos) / 1e9;
}

void append_flag(std::string& out, bool flag) { out += flag ? "True" : "False"; }

// The decimal digits of the sum of the counts.
std::string total_text(unsigned __int128 total) {
  // The largest unsigned 128-bit value has 39 digits, so 40 characters are enough; no terminator
  // is needed because the string is built from a pointer range.
  char digits[40];
  char* first = digits + sizeof digits;
  // Digits come out lowest first, so the buffer is filled from its end backwards: 120 stores 0, 2,
  // 1. The body runs before the test, so that a total of 0 still yields "0".
  do {
    *--first = static_cast<char>('0' + static_cast<int>(total % 10));
    total /= 10;
  } while (total != 0);
  return std::string(first, digits + sizeof digits);
}

// "None", or the list's entries in brackets.
template <class T, class Append>
void append_optional_list(std::string& out, const std::optional<std::vector<T>>& list, Append append) {
  // An absent list and an empty one stay distinct: "None" against "[]".
  if (!list) {
    out += "None";
    return;
  }
  out += '[';
  append_joined(out, *list, ", ", append);
  out += ']';
}

// One flag per sample from a result list, "None" where the list has no entry.
void append_result(std::string& out, const ResultFlags& results, std::size_t row) {
  if (row < results.size()) {
    append_flag(out, results[row]);
  } else {
    out += "None";
  }
}

// Every sample index in storage order, each written by `append`, as a list; "[]" for an empty
// result map.
template <class Append>
void append_per_sample(std::string& out, const Solution& solution, const Solution::Results& results, Append append) {
  out += '[';
  // The test is on the result map, not on the rows: a solution with samples but no results also
  // gives "[]".
  if (!results.empty()) {
    for (std::size_t row = 0; row < solution.num_rows(); ++row) {
      if (row > 0) out += ", ";
      append(row);
    }
  }
  out += ']';
}

}  // namespace

std::string solution_summary(const Solution& solution) {
  std::string out = "\n\nTotal samples: " + total_text(solution.num_samples()) +
                    "\nUnique samples: " + std::to_string(solution.num_rows()) +
                    "\nTotal variables: " + std::to_string(solution.num_columns());
  // Without timing the summary ends after the variable count.
  if (const auto& timing = solution.timing()) {
    double total = 0.0;
    try {
      total = seconds_of(timing->total());
    } catch (const tessaro_error::TessaroError&) {
      // An end before the start prints a total of 0.
    }
    out += "\n\nTiming:\nTotal: ";
    tessaro_types::append_plain(out, total);
    out += 's';
    // The QPU time is optional on its own, and its line is left out when it is unset.
    if (timing->qpu) {
      out += "\nQPU: ";
      tessaro_types::append_plain(out, *timing->qpu);
      out += 's';
    }
  }
  return out;
}

void CustomFormat<Solution>::fmt(const Solution& solution, std::string& out, const FormatOpt& opt) {
  const SolutionPrintSettings& settings = opt.solution_settings();
  // Every layout value other than Row is rendered as columns.
  out += settings.layout == PrintLayout::Row ? render_solution_rows(solution, settings)
                                             : render_solution_columns(solution, settings);
}

void CustomFormat<Solution>::dbg(const Solution& solution, std::string& out, const FormatOpt& opt) {
  const auto real = [&](double value) { tessaro_types::append_plain(out, value); };
  const auto flag = [&](bool value) { append_flag(out, value); };
  out += "Solution(samples=[";
  // Samples appear in storage order, not in the sorted order of the tables, so entry k here
  // belongs with entry k of the lists that follow.
  for (std::size_t row = 0; row < solution.num_rows(); ++row) {
    if (row > 0) out += ", ";
    CustomFormat<tessaro_core::solution::SampleView>::fmt(tessaro_core::solution::SampleView(solution, row), out, opt);
  }
  out += "], obj_values=";
  append_optional_list(out, solution.obj_values(), real);
  out += ", raw_energies=";
  append_optional_list(out, solution.raw_energies(), real);
  out += ", counts=[";
  append_joined(out, solution.counts(), ", ", [&](std::uint64_t count) { out += std::to_string(count); });
  out += "], constraints=";
  // With one constraint c0 that holds in the first of two samples only, this gives "[{c0: True},
  // {c0: False}]".
  append_per_sample(out, solution, solution.constraint_results(), [&](std::size_t row) {
    out += '{';
    append_joined(out, solution.constraint_results(), ", ", [&](const auto& entry) {
      out += entry.first;
      out += ": ";
      append_result(out, entry.second, row);
    });
    out += '}';
  });
  out += ", variable_bounds=";
  const auto& bounds = solution.variable_bounds();
  // Built once, before the loop over the samples, and used for every variable of every sample.
  const Solution::Results::Index bound_of(bounds);
  append_per_sample(out, solution, bounds, [&](std::size_t row) {
    out += '[';
    append_joined(out, solution.columns(), ", ", [&](const auto& column) {
      const std::size_t found = bound_of.find(column.first);
      // The index answers with the size of `bounds` when a variable has no entry. Such a variable
      // still takes its place as "None", so the flags line up with variable_names.
      if (found == bounds.size()) {
        out += "None";
      } else {
        append_result(out, bounds.flags(found), row);
      }
    });
    out += ']';
  });
  out += ", feasible=";
  append_optional_list(out, solution.feasible(), flag);
  out += ", runtime=";
  if (const auto& timing = solution.timing()) {
    try {
      // The total is computed before anything is appended, so when it throws, only the error's
      // text follows "runtime=". The summary prints 0 in that case instead.
      const double total = seconds_of(timing->total());
      real(total);
    } catch (const tessaro_error::TessaroError& error) {
      error.append_plain(out);
    }
  } else {
    out += "None";
  }
  out += ", n_samples=" + total_text(solution.num_samples()) + ", variable_names=[";
  append_joined(out, solution.columns(), ", ", [&](const auto& column) { out += column.first; });
  out += "], sense=";
  out += tessaro_types::to_string(solution.sense());
  out += ')';
}

}  // namespace tessaro_io
