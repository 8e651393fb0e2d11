// The texts of solutions: the print options, the debug line, the cells, the sample order and the
// two table layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_lines.hpp"
#include "io/format.hpp"
#include "io/solution_text.hpp"
#include "types/unicode.hpp"

namespace tessaro_core::solution {

// Lists of other lengths than the rows, which the setters refuse.
struct SolutionTestAccess {
  // Assigns the member directly, so no length check runs. The debug and short-list tests use this
  // to leave a solution with more or fewer entries than it has rows.
  static void set_obj_values(Solution& solution, std::vector<double> values) { solution.obj_values_ = std::move(values); }
  static void set_counts(Solution& solution, std::vector<std::uint64_t> counts) { solution.counts_ = std::move(counts); }
  static void set_feasible(Solution& solution, std::vector<bool> flags) { solution.feasible_ = std::move(flags); }
  static void set_constraint(Solution& solution, const std::string& name, std::vector<bool> flags) {
    // Only the entry for this name is written. A flag list shorter than the rows then stands for a
    // sample without a result for this constraint.
    solution.constraints_.set(name, flags);
  }
  static void set_variable_bound(Solution& solution, const std::string& name, std::vector<bool> flags) {
    solution.variable_bounds_.set(name, flags);
  }
};

}  // namespace tessaro_core::solution

namespace {

using namespace tessaro_core::solution;
using namespace tessaro_io;
using tessaro_types::Sense;

// Begins with a blank line because the summary is appended straight to the table. With no
// variables and hidden metadata the table is empty, so this is then the whole printed text.
const char* const kEmptySummary = "\n\nTotal samples: 0\nUnique samples: 0\nTotal variables: 0";

// The settings aggregate takes the metadata choice last, while this helper takes it second so that
// callers can leave out the sizes. The three sizes and the name length are all plain integers, so
// a swapped pair would still compile.
SolutionPrintSettings settings_of(PrintLayout layout, ShowMetadata metadata, std::size_t line = 80,
                                  std::size_t col = 5, std::size_t lines = 10, std::size_t name = 10) {
  return SolutionPrintSettings{layout, line, col, lines, name, metadata};
}

// Has no parameter for the name length, which stays at 10. In the column layout the names are cut
// by `col`, as the cases with widths 5, 2 and 3 show.
std::string columns(const Solution& s, ShowMetadata metadata, std::size_t line = 80, std::size_t col = 5,
                    std::size_t lines = 10) {
  return format_plain(s, FormatOpt::py_sol(settings_of(PrintLayout::Column, metadata, line, col, lines)));
}

std::string rows(const Solution& s, ShowMetadata metadata, std::size_t line = 80, std::size_t col = 5,
                 std::size_t lines = 10, std::size_t name = 10) {
  return format_plain(s, FormatOpt::py_sol(settings_of(PrintLayout::Row, metadata, line, col, lines, name)));
}

// Everything before the summary.
std::string table_of(const std::string& text) { return text.substr(0, text.find("\n\nTotal samples: ")); }

// Takes a string rather than a char because the rule character "─" is several bytes long in UTF-8,
// so the fill constructor of std::string could not repeat it.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Binary x and y; rows (x, y, feasible, objective, count) in the given storage order.
struct Row {
  double x, y;
  bool feasible;
  double objective;
  std::uint64_t count;
};

// Turns the rows into one list per variable or result, since that is how a solution stores them.
// Raw energies are not set, which is why tables built from this helper show "?" in the raw column.
Solution binary_xy(const std::vector<Row>& data) {
  Solution s;
  std::vector<double> x, y, objective;
  std::vector<bool> feasible;
  std::vector<std::uint64_t> counts;
  for (const Row& r : data) {
    x.push_back(r.x);
    y.push_back(r.y);
    feasible.push_back(r.feasible);
    objective.push_back(r.objective);
    counts.push_back(r.count);
  }
  // The counts go in before the columns, as in the other builders here. All the lists are filled
  // in one loop, so they have equal lengths, which the setters insist on.
  s.set_counts(counts);
  s.add_binary("x", x);
  s.add_binary("y", y);
  s.set_obj_values(objective);
  s.set_feasible(feasible);
  return s;
}

// The example of the column layout, stored out of its shown order.
Solution example() { return binary_xy({{1, 0, true, -1, 2}, {1, 1, false, 1, 1}, {0, 1, true, 0, 1}}); }

// n binary samples of one variable named `name` with counts n, n - 1, ..., 1.
Solution one_variable(const std::string& name, std::size_t n, ColumnKind kind = ColumnKind::Binary) {
  Solution s;
  std::vector<std::uint64_t> counts;
  std::vector<double> values;
  for (std::size_t i = 0; i < n; ++i) {
    // Descending counts keep the shown order equal to the storage order, because without other
    // sort keys a larger count comes first. For n = 3 the counts are 3, 2, 1 and the values 0, 1,
    // 0.
    counts.push_back(n - i);
    values.push_back(static_cast<double>(i % 2));
  }
  s.set_counts(counts);
  s.store(name, Column(kind, values));
  return s;
}

// ---- print options ----

TEST(PrintOptions, ParseExactTexts) {
  std::string error;
  EXPECT_EQ(parse_print_layout("row", error), PrintLayout::Row);
  EXPECT_EQ(parse_print_layout("column", error), PrintLayout::Column);
  EXPECT_EQ(parse_show_metadata("before", error), ShowMetadata::Before);
  EXPECT_EQ(parse_show_metadata("after", error), ShowMetadata::After);
  EXPECT_EQ(parse_show_metadata("hide", error), ShowMetadata::Hide);
  // Matching is exact: neither case nor surrounding spaces are forgiven. The message must quote
  // the rejected text unchanged, including its spaces.
  for (std::string_view text : {"Row", "COLUMN", " row", "", "row "}) {
    EXPECT_EQ(parse_print_layout(text, error), std::nullopt) << text;
    EXPECT_EQ(error, "Invalid spec '" + std::string(text) + "'. Expected one of 'row', 'column'.");
  }
  EXPECT_EQ(parse_show_metadata("hidden", error), std::nullopt);
  EXPECT_EQ(error, "Invalid spec 'hidden'. Expected one of 'before', 'after', 'hide'.");
  parse_print_layout("", error);
  EXPECT_EQ(error, "Invalid spec ''. Expected one of 'row', 'column'.");
  EXPECT_EQ(to_string(PrintLayout::Column), "column");
  EXPECT_EQ(to_string(ShowMetadata::Hide), "hide");
}

TEST(PrintOptions, StandardIsTheDefaultColumnLayout) {
  const Solution s = example();
  // Every size is spelled out here, so that a change to the library defaults fails this test even
  // if the defaults of the helpers were changed along with it.
  const FormatOpt defaults =
      FormatOpt::py_sol(settings_of(PrintLayout::Column, ShowMetadata::After, 80, 5, 10, 10));
  EXPECT_EQ(format_plain(s), format_plain(s, defaults));
  // Printers of other types ignore the solution settings.
  const Timing timing{{0, 0}, {1, 0}, std::nullopt};
  EXPECT_EQ(format_plain(timing, defaults), format_plain(timing));
  // The debug line is the same with and without solution print settings.
  EXPECT_EQ(format_debug(s, defaults), format_debug(s));
}

// ---- cells ----

TEST(SolutionCells, RealCellsAgainstPythonFormat) {
  const std::vector<std::string> lines = fixture_lines("real_cell_vectors.txt");
  for (const std::string& line : lines) {
    std::istringstream fields(line);
    std::size_t width = 0;
    std::string value;
    // The value is read as text and converted later with strtod, which also accepts "nan" and
    // "inf"; extracting a double from the stream would not.
    fields >> width >> value;
    const std::size_t bar = line.find('|');
    // The expected cell stands between bars so that its leading spaces survive. The 2 removes the
    // opening bar and the last character: for "5 3.14159 |3.142|" the bar is at 10 and the size is
    // 17, which leaves 17 - 10 - 2 = 5 characters.
    const std::string expected = line.substr(bar + 1, line.size() - bar - 2);
    EXPECT_EQ(format_real_cell(width, std::strtod(value.c_str(), nullptr)), expected) << line;
  }
  // An empty or truncated fixture would let the loop pass without checking anything, so a minimum
  // number of vectors is required.
  EXPECT_GT(lines.size(), 200u);
}

TEST(SolutionCells, WorkedCells) {
  struct RealCase {
    std::size_t width;
    double value;
    const char* text;
  };
  // The width is a target, not a limit on both sides. Trimming zeros can leave a cell shorter (1.0
  // at width 5), and an exponent form that cannot shrink further runs over (-5e-300 at width 1).
  // Rounding matters too: 99.96 with one decimal becomes 100.0, five characters, so width 4 gives
  // "1e2" with one space of padding. 0.000004 rounds to 0.000 and is trimmed to "0.0".
  for (const RealCase& c : std::vector<RealCase>{{5, 3.14159, "3.142"},
                                                 {5, 12.5, "12.5"},
                                                 {5, 1.0, "1.0"},
                                                 {5, 0.000004, "0.0"},
                                                 {5, -0.25, "-0.25"},
                                                 {7, 123456.7, "1.235e5"},
                                                 {5, 123456.7, "1.2e5"},
                                                 {6, 2.0, "2.0"},
                                                 {4, 99.96, " 1e2"},
                                                 {5, NAN, "  NaN"},
                                                 {3, 123456.7, "1e5"},
                                                 {1, -5e-300, "-5e-300"}}) {
    EXPECT_EQ(format_real_cell(c.width, c.value), c.text) << c.width << " " << c.value;
  }
  struct IntegerCase {
    std::int64_t value;
    std::size_t width;
    const char* text;
  };
  // Integers are not rounded: 123456 is too long for width 5, yet its exponent form keeps all the
  // digits and is wider still. The sign counts towards the width, so -120 is plain at 5 but
  // "-1.2e2" at 3. Short exponent forms are padded ("  1e5"), plain ones are not ("7"). The
  // smallest int64 value is included because its magnitude does not fit in an int64.
  for (const IntegerCase& c : std::vector<IntegerCase>{{123456, 5, "1.23456e5"},
                                                       {100000, 5, "  1e5"},
                                                       {-120, 5, "-120"},
                                                       {-120, 3, "-1.2e2"},
                                                       {7, 5, "7"},
                                                       {0, 0, "0e0"},
                                                       {std::numeric_limits<std::int64_t>::min(), 5,
                                                        "-9.223372036854775808e18"}}) {
    EXPECT_EQ(format_integer_cell(c.value, c.width), c.text) << c.value;
  }
  EXPECT_EQ(format_count_cell(123456, 5), "1.23456e5");
  // The largest uint64 value does not fit in a signed 64-bit integer, so a count passed through
  // the signed path would print wrongly. At width 25 its 20 digits appear without padding.
  EXPECT_EQ(format_count_cell(18446744073709551615u, 25), "18446744073709551615");
  EXPECT_EQ(format_count_cell(18446744073709551615u, 5), "1.8446744073709551615e19");
  // One digit stays after the point, and leading padding is kept. Text without a point is left
  // alone, or "100" would lose its zeros; so is text with an exponent, or "1.0e50" would become
  // another number.
  for (const auto& [text, trimmed] : std::vector<std::pair<std::string, std::string>>{{"3.000", "3.0"},
                                                                                     {"-1.500", "-1.5"},
                                                                                     {" 12.50", " 12.5"},
                                                                                     {"100", "100"},
                                                                                     {"1.0e50", "1.0e50"},
                                                                                     {"NaN", "NaN"}}) {
    EXPECT_EQ(trim_trailing_zeros(text), trimmed);
  }
}

TEST(SolutionCells, HugeWidthsAreCapped) {
  // 65533 decimals, exact and then trimmed.
  EXPECT_EQ(format_real_cell(1000000000, 2.0), "2.0");
  // The double nearest to 0.1 has exactly 55 decimals. All of them must be printed, and only the
  // zeros after them trimmed.
  EXPECT_EQ(format_real_cell(1000000000, 0.1), "0.1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(format_integer_cell(-120, 1000000000), "-120");
}

// ---- summary ----

TEST(SolutionSummary, CountsAndTiming) {
  EXPECT_EQ(solution_summary(Solution()), kEmptySummary);
  Solution s = example();
  // The total is the sum of the counts, 2 + 1 + 1 = 4, while the unique samples are the three
  // stored rows.
  EXPECT_EQ(solution_summary(s), "\n\nTotal samples: 4\nUnique samples: 3\nTotal variables: 2");
  // The pairs are seconds and nanoseconds: 12.25 - 10.5 = 1.75. The nanoseconds of the end are
  // smaller than those of the start, so the subtraction has to borrow a second.
  s.set_timing(Timing{{10, 500000000}, {12, 250000000}, std::nullopt});
  EXPECT_EQ(solution_summary(s), "\n\nTotal samples: 4\nUnique samples: 3\nTotal variables: 2\n\nTiming:\nTotal: 1.75s");
  s.set_timing(Timing{{10, 0}, {10, 0}, 0.125});
  EXPECT_TRUE(solution_summary(s).ends_with("Total variables: 2\n\nTiming:\nTotal: 0s\nQPU: 0.125s"));
  // An end before the start prints a total of 0.
  s.set_timing(Timing{{12, 0}, {10, 0}, std::nullopt});
  EXPECT_TRUE(solution_summary(s).ends_with("\n\nTiming:\nTotal: 0s"));
}

// ---- debug line ----

TEST(SolutionDebug, Fields) {
  // Results that were never set print None, whereas lists that exist but are empty print []. The
  // two forms must stay distinct.
  EXPECT_EQ(format_debug(Solution()),
            "Solution(samples=[], obj_values=None, raw_energies=None, counts=[], constraints=[], "
            "variable_bounds=[], feasible=None, runtime=None, n_samples=0, variable_names=[], sense=Minimize)");

  Solution s(Sense::Maximize);
  s.set_counts({1, 3});
  s.add_binary("x", std::vector<double>{1, 0});
  s.add_binary("y", std::vector<double>{0, 1});
  // The same number prints differently by field: 3.0 keeps its decimal as a real sample value but
  // appears as 3 among the objective values.
  s.add_real("z", std::vector<double>{2.5, 3.0});
  s.set_obj_values(std::vector<double>{3.0, -0.5});
  s.set_raw_energies(std::vector<double>{1e21, NAN});
  s.set_feasible(std::vector<bool>{true, false});
  // Results are stored per name but printed per sample. c0 = {true, true} and c1 = {false, true}
  // become {c0: True, c1: False} for the first sample and {c0: True, c1: True} for the second.
  // Variable bounds are turned the same way, as plain lists in variable order.
  s.set_constraint_result("c0", {true, true});
  s.set_constraint_result("c1", {false, true});
  s.set_variable_bound_result("x", {true, true});
  s.set_variable_bound_result("y", {true, false});
  s.set_variable_bound_result("z", {false, true});
  // The runtime is the end minus the start, 102.5 - 100 = 2.5. The third value, 0.25, does not
  // appear in the debug line.
  s.set_timing(Timing{{100, 0}, {102, 500000000}, 0.25});
  EXPECT_EQ(format_debug(s),
            "Solution(samples=[[1, 0, 2.5], [0, 1, 3.0]], obj_values=[3, -0.5], "
            "raw_energies=[1000000000000000000000, NaN], counts=[1, 3], "
            "constraints=[{c0: True, c1: False}, {c0: True, c1: True}], "
            "variable_bounds=[[True, True, False], [True, False, True]], feasible=[True, False], runtime=2.5, "
            "n_samples=4, variable_names=[x, y, z], sense=Maximize)");
}

TEST(SolutionDebug, EdgeCases) {
  // Cuts the text of one field out of the debug line, so that each case can check a single field.
  // The name must occur in the line, since a failed search is not detected.
  const auto field = [](const Solution& s, const std::string& name) {
    const std::string text = format_debug(s);
    // Takes the first match, which matters for "samples": it is also the tail of "n_samples", but
    // the samples field comes first in the line.
    const std::size_t start = text.find(name + "=") + name.size() + 1;
    std::size_t end = start;
    // Commas separate both fields and list entries, so a field ends only at a comma or closing
    // parenthesis outside all brackets. In "counts=[1, 2, 3], constraints=" the depth is 1 at the
    // inner commas and back to 0 at the one after the bracket.
    for (int depth = 0; end < text.size() && !(depth == 0 && (text[end] == ',' || text[end] == ')')); ++end) {
      if (text[end] == '[' || text[end] == '{') ++depth;
      if (text[end] == ']' || text[end] == '}') --depth;
    }
    return text.substr(start, end - start);
  };
  // A count of 2 on one sample.
  Solution one;
  one.set_counts({2});
  one.add_integer("i", std::vector<double>{-7});
  EXPECT_EQ(field(one, "n_samples"), "2");
  EXPECT_EQ(field(one, "samples"), "[[-7]]");
  // Constraint results without samples, and an empty map with samples.
  Solution no_rows;
  // The printed list has one entry per sample, so with no rows it is empty although a result is
  // stored.
  no_rows.set_constraint_result("c0", {true});
  no_rows.set_variable_bound_result("x", {true});
  EXPECT_EQ(field(no_rows, "constraints"), "[]");
  EXPECT_EQ(field(no_rows, "variable_bounds"), "[]");
  // A solution with a sample but no constraints prints [] too, not a list holding an empty map.
  EXPECT_EQ(field(one, "constraints"), "[]");
  // A timing whose end precedes its start.
  one.set_timing(Timing{{5, 0}, {4, 0}, std::nullopt});
  // The debug line shows the error text in place of the value, whereas the summary prints a total
  // of 0 for such a timing.
  EXPECT_EQ(field(one, "runtime"), "internal Tessaro error: 'second time provided was later than self'");
  // Results missing for a sample or a variable show None.
  Solution s = binary_xy({{1, 0, true, 1, 1}, {0, 1, true, 2, 1}});
  // One flag for two samples: the first prints False and the second None. The bounds of x are
  // missing altogether, so None takes the first place for both samples.
  SolutionTestAccess::set_constraint(s, "c0", {false});
  SolutionTestAccess::set_variable_bound(s, "y", {true, false});
  EXPECT_EQ(field(s, "constraints"), "[{c0: False}, {c0: None}]");
  EXPECT_EQ(field(s, "variable_bounds"), "[[None, True], [None, False]]");
  // Lists print the entries they have.
  SolutionTestAccess::set_obj_values(s, {4.0});
  // An empty list that has been set prints as [], not as None, which is kept for flags that were
  // never set.
  SolutionTestAccess::set_feasible(s, {});
  SolutionTestAccess::set_counts(s, {1, 2, 3});
  EXPECT_EQ(field(s, "obj_values"), "[4]");
  EXPECT_EQ(field(s, "feasible"), "[]");
  EXPECT_EQ(field(s, "counts"), "[1, 2, 3]");
  EXPECT_EQ(field(s, "n_samples"), "6");
}

// ---- sample order ----

std::vector<std::size_t> order_of(const Solution& s) { return sorted_sample_order(s); }

TEST(SampleOrder, Keys) {
  // Maximising: objective values 1, 3, 2 show as 3, 2, 1.
  Solution maximize = binary_xy({{0, 0, true, 1, 1}, {0, 1, true, 3, 1}, {1, 0, true, 2, 1}});
  maximize.set_sense(Sense::Maximize);
  // Each entry is a storage index, listed in shown order: row 1 has the value 3, row 2 the value 2
  // and row 0 the value 1.
  EXPECT_EQ(order_of(maximize), (std::vector<std::size_t>{1, 2, 0}));
  // Feasible first, whatever the objective.
  EXPECT_EQ(order_of(binary_xy({{0, 0, false, -5, 1}, {0, 1, true, 3, 1}})), (std::vector<std::size_t>{1, 0}));
  // Equal objective values and raw energies: larger count first, then storage order.
  Solution ties = binary_xy({{0, 0, true, 1, 1}, {0, 1, true, 1, 4}, {1, 0, true, 1, 1}, {1, 1, true, 1, 4}});
  ties.set_raw_energies(std::vector<double>{2, 2, 2, 2});
  EXPECT_EQ(order_of(ties), (std::vector<std::size_t>{1, 3, 0, 2}));
  // The raw energy decides where the objective values tie; -0 equals 0.
  ties.set_obj_values(std::vector<double>{0.0, -0.0, 0.0, 0.0});
  ties.set_raw_energies(std::vector<double>{3, 2, 1, 2});
  // Row 2 has the lowest energy. Rows 1 and 3 tie on energy 2 and on count 4, so storage order
  // decides, and row 0 with energy 3 comes last. If -0 sorted below 0, row 1 would lead instead.
  EXPECT_EQ(order_of(ties), (std::vector<std::size_t>{2, 1, 3, 0}));
  // No flags, objective values or energies: by descending count, ties in storage order.
  Solution counts_only;
  counts_only.set_counts({1, 5, 1, 5, 2});
  counts_only.add_binary("x", std::vector<double>{0, 1, 0, 1, 0});
  EXPECT_EQ(order_of(counts_only), (std::vector<std::size_t>{1, 3, 4, 0, 2}));
}

// Comparisons with NaN are false both ways, so a plain less-than is no strict weak ordering, and
// std::sort given one has undefined behaviour. Where NaN rows land is left open; what must hold is
// that every row appears exactly once.
TEST(SampleOrder, NanKeysStillGiveAPermutation) {
  constexpr std::size_t kRows = 200;
  // A fixed seed makes the generator produce the same sequence on every run, so a failure can be
  // repeated.
  std::mt19937_64 rng(11);
  std::vector<double> objective(kRows);
  // Every third value is NaN, and the rest are drawn from 0 to 49, so equal values occur as well.
  for (std::size_t i = 0; i < kRows; ++i) objective[i] = i % 3 == 0 ? NAN : static_cast<double>(rng() % 50);
  Solution s;
  s.set_counts(std::vector<std::uint64_t>(kRows, 1));
  s.add_real("r", objective);
  std::vector<double> shuffled = objective;
  for (int round = 0; round < 10000; ++round) {
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    s.set_obj_values(shuffled);
    std::vector<std::size_t> order = sorted_sample_order(s);
    // Sorting the returned indices must give 0 to 199 exactly; a lost or repeated row would shift
    // some entry. ASSERT ends the test at the first mismatch instead of reporting it for thousands
    // of rounds.
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < kRows; ++i) ASSERT_EQ(order[i], i);
  }
  // Without NaN, the order is the sorted one.
  std::vector<double> plain(kRows);
  for (std::size_t i = 0; i < kRows; ++i) plain[i] = static_cast<double>(rng() % 50);
  s.set_obj_values(plain);
  const std::vector<std::size_t> order = sorted_sample_order(s);
  std::vector<std::size_t> expected(kRows);
  std::iota(expected.begin(), expected.end(), 0);
  // All counts are 1 and there are no flags or energies, so rows with equal objective values must
  // stay in storage order. A stable sort on the values alone reproduces that.
  std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) { return plain[a] < plain[b]; });
  EXPECT_EQ(order, expected);
}

// ---- column layout ----

TEST(ColumnLayout, Example) {
  const Solution s = example();
  // The row stored second, (1, 1), is shown last because it is infeasible. The objective column is
  // four wide because of "-1.0", so its header and the other values are padded to match.
  EXPECT_EQ(format_plain(s),
            "x y │ feas raw  obj count\n1 0 │    t   ? -1.0     2\n0 1 │    t   ?  0.0     1\n"
            "1 1 │    f   ?  1.0     1\n\nTotal samples: 4\nUnique samples: 3\nTotal variables: 2");
  EXPECT_EQ(table_of(columns(s, ShowMetadata::Before)),
            "feas raw  obj count │ x y\n   t   ? -1.0     2 │ 1 0\n   t   ?  0.0     1 │ 0 1\n"
            "   f   ?  1.0     1 │ 1 1");
  EXPECT_EQ(table_of(columns(s, ShowMetadata::Hide)), "x y\n1 0\n0 1\n1 1");
}

TEST(ColumnLayout, EdgeCases) {
  // Counts 5 to 1 keep the five samples in storage order, so the expected tables can be read
  // straight from the lists below.
  Solution five = one_variable("x", 5);
  five.add_integer("i", std::vector<double>{-3, 120, 7, 0, 123456});
  five.add_real("r", std::vector<double>{0.5, -2, 1e10, NAN, 3.25});
  five.add_col("s", tessaro_types::Vtype::Spin, std::vector<double>{1, -1, 1, -1, 1});
  Solution names;
  names.set_counts({1});
  for (const char* name : {"abc", "def", "ghi"}) names.add_binary(name, std::vector<double>{1});
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  // Column widths come from the shown lines only: with two lines i is three wide for "120", with
  // all five it is nine wide for "1.23456e5". The marker needs room as well. abc and def take 7
  // characters of 10, but " ..." makes 11, so def is dropped; at width 12 all three names take 11
  // and no marker is needed. The metadata columns are printed even when the line width is 5. Names
  // are cut by characters, not bytes, so "éü" survives a limit of 2.
  const std::vector<Case> cases = {
      {"no variables", table_of(format_plain(Solution())), "│ feas raw obj count"},
      {"no variables, hidden", columns(Solution(), ShowMetadata::Hide), kEmptySummary},
      {"two of five lines", table_of(columns(five, ShowMetadata::Hide, 80, 5, 2)),
       "x   i    r  s\n0  -3  0.5  1\n1 120 -2.0 -1\n..."},
      {"every kind", table_of(columns(five, ShowMetadata::Hide)),
       "x         i      r  s\n0        -3    0.5  1\n1       120   -2.0 -1\n0         7 1.0e10  1\n"
       "1         0    NaN -1\n0 1.23456e5   3.25  1"},
      {"nothing fits", table_of(columns(five, ShowMetadata::Before, 5, 5, 2)),
       "feas raw obj count │    \n   ?   ?   ?     5 │ ...\n   ?   ?   ?     4 │ ...\n..."},
      {"hidden, first column cut", table_of(columns(one_variable("abcde", 2), ShowMetadata::Hide, 5)),
       "   \n...\n..."},
      {"hidden, last fitting column removed", table_of(columns(names, ShowMetadata::Hide, 10)), "abc    \n  1 ..."},
      {"hidden, all three fit", table_of(columns(names, ShowMetadata::Hide, 12)), "abc def ghi\n  1   1   1"},
      {"name cut to max_col_len", table_of(columns(one_variable("objective_value", 1), ShowMetadata::Hide)),
       "objec\n    0"},
      {"name cut by characters", table_of(columns(one_variable("éü", 1), ShowMetadata::Hide, 80, 2)), "éü\n 0"},
      {"long name cut by characters", table_of(columns(one_variable("αβγδεζ", 1), ShowMetadata::Hide, 80, 3)),
       "αβγ\n  0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

// ---- row layout ----

TEST(RowLayout, Example) {
  const Solution s = binary_xy({{1, 0, true, -1, 2}, {0, 1, true, 0, 1}, {1, 1, false, 1, 1}});
  // The rule spans the label column and the samples: 10 characters for "raw energy" plus three
  // cells of a space and five characters, 10 + 3 x 6 = 28.
  const std::string rule = repeat("─", 28);
  EXPECT_EQ(rows(s, ShowMetadata::Before),
            "  feasible     t     t     f\nraw energy     ?     ?     ?\nobjective   -1.0   0.0   1.0\n"
            "     count     2     1     1\n" + rule + "\n         x     1     0     1\n         y     0     1     1" +
                "\n\nTotal samples: 4\nUnique samples: 3\nTotal variables: 2");
  EXPECT_EQ(table_of(rows(s, ShowMetadata::After)),
            "         x     1     0     1\n         y     0     1     1\n" + rule +
                "\n  feasible     t     t     f\nraw energy     ?     ?     ?\nobjective   -1.0   0.0   1.0\n"
                "     count     2     1     1");
  // Without the metadata labels the label column shrinks to the longest variable name, here one
  // character.
  EXPECT_EQ(table_of(rows(s, ShowMetadata::Hide)), "x     1     0     1\ny     0     1     1");
}

TEST(RowLayout, EdgeCases) {
  const Solution s = binary_xy({{1, 0, true, -1, 2}, {0, 1, true, 0, 1}, {1, 1, false, 1, 1}});
  // Counts 6 to 1 keep the samples in storage order, so x reads 0, 1, 0 and so on from the left.
  Solution six = one_variable("x", 6);
  six.add_real("r", std::vector<double>{0.5, -2, 1e10, NAN, 3.25, 1});
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  // The rule follows what is really shown: 3 + 3 x 6 = 21 with labels cut to three, and 10 + 6 + 4
  // = 20 with one sample and the marker. With no variables the metadata labels still appear,
  // without cells.
  const std::vector<Case> cases = {
      {"no variables", rows(Solution(), ShowMetadata::After),
       "\n" + repeat("─", 10) + "\n  feasible\nraw energy\nobjective \n     count" + kEmptySummary},
      {"no variables, hidden", rows(Solution(), ShowMetadata::Hide), kEmptySummary},
      {"one of two variables", table_of(rows(s, ShowMetadata::Hide, 80, 5, 1)), "x     1     0     1\n..."},
      {"labels cut to three", table_of(rows(s, ShowMetadata::Before, 80, 5, 10, 3)),
       "fea     t     t     f\nraw     ?     ?     ?\nobj  -1.0   0.0   1.0\ncou     2     1     1\n" +
           repeat("─", 21) + "\n  x     1     0     1\n  y     0     1     1"},
      // No line is cut (3 x 6 <= 20), but the 19 characters of all columns and the marker's four
      // exceed 20: the last sample goes.
      {"marker room", table_of(rows(s, ShowMetadata::Hide, 20)), "x     1     0 ...\ny     0     1 ..."},
      // The lines end after three samples (x: 6 + 6 + 6 + 6 > 19); K = m = 3 counts the label
      // column, so only two are shown.
      {"cut line", table_of(rows(six, ShowMetadata::Hide, 19)), "x     0     1 ...\nr   0.5  -2.0 ..."},
      // With the 10 characters of the metadata labels only one sample fits in 21 - 4.
      {"cut line with metadata", table_of(rows(six, ShowMetadata::After, 21)),
       "         x     0 ...\n         r   0.5 ...\n" + repeat("─", 20) +
           "\n  feasible     ? ...\nraw energy     ? ...\nobjective      ? ...\n     count     6 ..."},
      // The label column alone is wider than L - 4: it is shown alone.
      {"label column alone", table_of(rows(one_variable("abcdefgh", 2), ShowMetadata::Hide, 10)), "abcdefgh ..."},
      {"first cell does not fit", table_of(rows(one_variable("x", 2), ShowMetadata::Hide, 5)), "x"},
      {"name cut by characters", table_of(rows(one_variable("αβγδεζηθικλμ", 1), ShowMetadata::Hide)),
       "αβγδεζηθικ     0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

// ---- lists shorter than the rows ----

TEST(ShortLists, MissingEntriesShowQuestionMarks) {
  // The solution is first built with full lists through the setters, and only then are three of
  // the lists shortened. The storage order is already the shown order, and it stays so with the
  // entries missing.
  Solution s = binary_xy({{1, 0, true, -1, 2}, {0, 1, true, 0, 1}, {1, 1, true, 5, 1}});
  SolutionTestAccess::set_obj_values(s, {-1.0, 0.0});
  SolutionTestAccess::set_counts(s, {2});
  SolutionTestAccess::set_feasible(s, {true});
  EXPECT_EQ(table_of(format_plain(s)),
            "x y │ feas raw  obj count\n1 0 │    t   ? -1.0     2\n0 1 │    ?   ?  0.0     ?\n"
            "1 1 │    ?   ?    ?     ?");
  EXPECT_EQ(table_of(rows(s, ShowMetadata::After)),
            "         x     1     0     1\n         y     0     1     1\n" + repeat("─", 28) +
                "\n  feasible     t     ?     ?\nraw energy     ?     ?     ?\nobjective   -1.0   0.0     ?\n"
                "     count     2     ?     ?");
  // Unlike the tables, the debug line puts no placeholder for missing entries; its lists are
  // simply shorter.
  EXPECT_TRUE(format_debug(s).starts_with("Solution(samples=[[1, 0], [0, 1], [1, 1]], obj_values=[-1, 0], "));
  EXPECT_NE(format_debug(s).find("counts=[2], "), std::string::npos);
}

// ---- sizes ----

TEST(TableSizes, HugeSettingsAndNames) {
  Solution s = one_variable("x", 3);
  s.add_real("r", std::vector<double>{0.5, 1.5, 2.5});
  s.set_obj_values(std::vector<double>{1, 2, 3});
  // Both layouts are asked for cells a billion characters wide. The size bound fails if the
  // padding follows the request instead of the cell limit.
  for (PrintLayout layout : {PrintLayout::Column, PrintLayout::Row}) {
    const std::string text = format_plain(
        s, FormatOpt::py_sol(settings_of(layout, ShowMetadata::After, 80, 1000000000, 10, 10)));
    EXPECT_LT(text.size(), 20 * kMaxCellWidth);
    EXPECT_TRUE(text.ends_with("Total variables: 2"));
  }
  // A name longer than the cell limit keeps its whole width in the column layout.
  const std::string name(70000, 'n');
  // Both the line width and the column width exceed 70000, so neither the name cut nor the line
  // limit takes effect. The single value is 0, right-aligned under the name behind 69999 spaces.
  const std::string text = columns(one_variable(name, 1), ShowMetadata::Hide, 1000000, 1000000);
  EXPECT_EQ(table_of(text), name + "\n" + std::string(69999, ' ') + "0");
}

}  // namespace
