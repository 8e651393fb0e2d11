/*
 * Checks how assignments get into a solution's columns, how they are read back, and which inputs
 * are refused with which text. A shared builder gives many of the solution tests the same three
 * rows, which they then read, filter, extend or break. Refusals go through error_of, whose
 * returned text is compared with the expected message, with an empty text standing for no error.
 * Tests of a refused change often compare the solution with a copy taken before it, so a
 * half-applied change shows up as inequality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/solution/solution.hpp"
#include "error/error.hpp"
#include "error_of.hpp"
#include "io/format.hpp"

namespace {

using namespace tessaro_core;
using namespace tessaro_core::solution;
using tessaro_error::TessaroError;

// NaN compares unequal to everything, itself included, so a stored NaN has to be tested with
// std::isnan and not with EXPECT_EQ.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();


TEST(Column, TolerantPush) {
  const std::string bad = "sample contains incompatible variable assignments";
  const std::string bad_tol = "internal Tessaro error: 'tol must be in [0.0, 1.0).'";
  struct Case {
    ColumnKind kind;
    double value;
    std::optional<double> tol;
    double stored;      // when accepted
    std::string error;  // empty: accepted
  };
  // Without a tolerance, 0.9999995 snaps to 1 but 0.99 is refused, so the default lies from 5e-7
  // up to just under 0.01. Integers must fit int64: 2^63 is out, while -2^63 is the lowest value
  // and is in. An explicit tolerance must lie in [0.0, 1.0), so 1.0, -0.1 and NaN are refused even
  // though the value 2.0 is whole. A Real column takes NaN and does not object to a tolerance of
  // 5.0.
  const std::vector<Case> cases = {
      {ColumnKind::Binary, 0.9999995, std::nullopt, 1.0, ""},
      {ColumnKind::Binary, 0.99, std::nullopt, 0, bad},
      {ColumnKind::Binary, -0.0, std::nullopt, 0.0, ""},
      {ColumnKind::Binary, 2.0, std::nullopt, 0, bad},
      {ColumnKind::Binary, -1.0, std::nullopt, 0, bad},
      {ColumnKind::Binary, kNan, std::nullopt, 0, bad},
      {ColumnKind::Binary, INFINITY, std::nullopt, 0, bad},
      {ColumnKind::Spin, 0.0, std::nullopt, 0, bad},
      {ColumnKind::Spin, -1.0000001, std::nullopt, -1.0, ""},
      {ColumnKind::Spin, 1.5, std::nullopt, 0, bad},
      {ColumnKind::Integer, 1e300, std::nullopt, 0, bad},
      {ColumnKind::Integer, 9223372036854775808.0, std::nullopt, 0, bad},
      {ColumnKind::Integer, -9223372036854775808.0, std::nullopt, -9223372036854775808.0, ""},
      {ColumnKind::Integer, 3.0000000000000004, std::nullopt, 3.0, ""},
      {ColumnKind::Integer, 2.5, 0.0, 0, bad},
      {ColumnKind::Integer, 4.0, 0.0, 4.0, ""},
      {ColumnKind::Integer, 2.5, 0.999, 3.0, ""},
      {ColumnKind::Integer, 2.0, 1.0, 0, bad_tol},
      {ColumnKind::Integer, 2.0, -0.1, 0, bad_tol},
      {ColumnKind::Integer, 2.0, kNan, 0, bad_tol},
      {ColumnKind::Real, kNan, 5.0, kNan, ""},
  };
  for (const Case& c : cases) {
    // The trace names the failing row of the table. std::to_string prints six decimals, so
    // -1.0000001 appears as -1.000000.
    SCOPED_TRACE(std::string(kind_name(c.kind)) + " " + std::to_string(c.value));
    Column column(c.kind);
    const std::string error = error_of([&] { column.push_tolerant(c.value, c.tol); });
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
      // ASSERT ends the test here if nothing was stored, because the reads of column[0] below need
      // an element.
      ASSERT_EQ(column.size(), 1u);
      if (std::isnan(c.stored)) {
        EXPECT_TRUE(std::isnan(column[0]));
      } else {
        EXPECT_EQ(column[0], c.stored);
        // The comparison above treats -0.0 and 0.0 as equal, so the sign bit is tested apart: a
        // Binary -0.0 must be stored as plain 0.0.
        EXPECT_FALSE(std::signbit(column[0]) && c.stored == 0.0);
      }
    } else {
      // A refused value must not be left behind in the column.
      EXPECT_TRUE(column.empty());
    }
  }
}

// A typed push compares kinds, not values: a Spin column refuses the real 1.0 even though 1 is a
// valid spin. The rest covers reading values back as integers and writing them as text.
TEST(Column, TypedPushReadsAndTexts) {
  Column spin(ColumnKind::Spin);
  EXPECT_EQ(error_of([&] { spin.push(Assignment::integral(7)); }), "invalid data type: integer");
  EXPECT_EQ(error_of([&] { spin.push(Assignment::real_value(1.0)); }), "invalid data type: real");
  EXPECT_TRUE(spin.empty());
  Column integer(ColumnKind::Integer);
  integer.push(Assignment::integral(7));
  EXPECT_EQ(integer[0], 7.0);

  Column big(ColumnKind::Integer);
  // The column holds doubles, and 2^63 - 1 has no exact double. Reading back 2^63 with a plain
  // cast would overflow int64, so both integer reads have to clamp to the maximum.
  big.push(Assignment::integral(std::numeric_limits<std::int64_t>::max()));  // rounds to 2^63
  EXPECT_EQ(big.as_assignment(0).integer, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(big.values_as<std::int64_t>()[0], std::numeric_limits<std::int64_t>::max());
  // saturate clamps to the target's range (300 gives 255, -3 gives 0), drops the fraction toward
  // zero (-1.9 gives -1, not -2) and maps NaN to 0. A bare cast of an out-of-range double is
  // undefined behaviour in C++.
  EXPECT_EQ(saturate<std::uint8_t>(300.0), 255);
  EXPECT_EQ(saturate<std::uint8_t>(-3.0), 0);
  EXPECT_EQ(saturate<std::int8_t>(-1.9), -1);
  EXPECT_EQ(saturate<std::int64_t>(kNan), 0);
  EXPECT_EQ(saturate<std::int64_t>(-1e300), std::numeric_limits<std::int64_t>::min());

  // Real text uses no exponent: 1e21 is written with all 22 digits and 1e-7 as 0.0000001. Text
  // without a decimal point gets ".0" added, which is also the expected form for NaN and infinity.
  // A spin is written as an integer, with no suffix.
  EXPECT_EQ(tessaro_io::format_plain(Assignment::real_value(1.0)), "1.0");
  EXPECT_EQ(tessaro_io::format_plain(Assignment::real_value(-0.0)), "-0.0");
  EXPECT_EQ(tessaro_io::format_plain(Assignment::real_value(1e21)), "1000000000000000000000.0");
  EXPECT_EQ(tessaro_io::format_plain(Assignment::real_value(kNan)), "NaN.0");
  EXPECT_EQ(tessaro_io::format_plain(Assignment::real_value(INFINITY)), "inf.0");
  EXPECT_EQ(tessaro_io::format_plain(Assignment::real_value(1e-7)), "0.0000001");
  EXPECT_EQ(tessaro_io::format_plain(Assignment::spin(-1)), "-1");
}

TEST(Timing, TotalAndEquality) {
  // The end has fewer nanoseconds than the start, so one second is borrowed: 12 - 10 - 1 = 1
  // second and 1000000000 + 3 - 5 = 999999998 nanoseconds.
  Timing t{{10, 5}, {12, 3}, std::nullopt};
  const Duration d = t.total();
  EXPECT_EQ(d.seconds, 1u);
  EXPECT_EQ(d.nanos, 999999998u);
  // The end is one nanosecond before the start. Durations are unsigned, so this has to be an error
  // and not a wrapped value.
  Timing back{{10, 5}, {10, 4}, std::nullopt};
  EXPECT_EQ(error_of([&] { back.total(); }), "internal Tessaro error: 'second time provided was later than self'");
  Timing with_zero = t;
  with_zero.qpu = 0.0;
  // An unset qpu time differs from a measured time of zero.
  EXPECT_FALSE(t == with_zero);
  Timing nan1 = t, nan2 = t;
  nan1.qpu = kNan;
  nan2.qpu = kNan;
  // Equality compares the qpu values as doubles, so two timings that both hold NaN are unequal.
  EXPECT_FALSE(nan1 == nan2);
  Timer timer = Timer::start();
  // stop can be called more than once on the same timer, and the timing it returns keeps the
  // original start.
  EXPECT_EQ(timer.stop().start, timer.started());
  EXPECT_FALSE(timer.stop().qpu.has_value());
}

// Builds rows (0, 1.5), (1, 2.5), (1, 3.5) with counts 3, 2 and 1. The counts may come first
// because there are no columns yet to measure them against; the first column must then match their
// length. Energies, objective values, feasibility and constraint results stay unset, which several
// tests rely on.
Solution three_rows() {
  Solution s;
  const std::vector<double> x = {0, 1, 1};
  const std::vector<double> y = {1.5, 2.5, 3.5};
  s.set_counts({3, 2, 1});
  s.add_binary("x", x);
  s.add_real("y", y);
  return s;
}

TEST(Solution, CheckedReads) {
  Solution empty;
  EXPECT_EQ(empty.num_rows(), 0u);
  // The row is checked before the name, so the error is about index 0 of 0 rows and not about the
  // unknown variable x.
  EXPECT_EQ(error_of([&] { empty.assignment_at(0, "x"); }), "index out of bounds: 0, is 0");
  EXPECT_FALSE(empty.result(0).has_value());
  EXPECT_TRUE(empty.results().empty());
  EXPECT_EQ(error_of([&] { empty.filter_by_mask({true}); }),
            "error during computation: The mask's length does not match the number of samples");

  Solution s = three_rows();
  // Samples are the sum of the counts, 3 + 2 + 1 = 6, while there are only 3 rows.
  EXPECT_EQ(s.num_samples(), 6u);
  EXPECT_EQ(error_of([&] { s.assignment_at(5, "x"); }), "index out of bounds: 5, is 3");
  EXPECT_EQ(error_of([&] { s.assignment_at(0, "q"); }), "variable does not exist: q");
  // Access by column position words its errors differently from access by name, and tells a bad
  // row (3 of 3) from a bad column (2 of 2).
  EXPECT_EQ(error_of([&] { s.assignment_at(3, 0); }), "index out of bounds: 3, number of samples is 3");
  EXPECT_EQ(error_of([&] { s.assignment_at(0, 2); }), "index out of bounds: 2, sample length is 2");
  EXPECT_EQ(s.assignment_at(1, 0).integer, 1);
  SampleView view = *s.sample(1);
  // Text follows the column kind: the binary 1 has no decimal part, whereas a real 1 would be
  // written as 1.0.
  EXPECT_EQ(tessaro_io::format_plain(view), "[1, 2.5]");
  EXPECT_EQ(view["x"], 1.0);
  EXPECT_EQ(error_of([&] { view.index_at("q"); }), "variable does not exist: q");
  EXPECT_EQ(view.at(SampleKey{std::string("y")}).real, 2.5);
  EXPECT_FALSE(s.result(0)->constraints().has_value());
  // value reports a missing row as an empty optional, where assignment_at throws.
  EXPECT_EQ(*s.value(2, "y"), 3.5);
  EXPECT_FALSE(s.value(3, "y").has_value());
}

// A view keeps its row while the solution shrinks: each read checks the list it reads.
TEST(Solution, ViewsPastTheRows) {
  Solution s = three_rows();
  s.set_obj_values(std::vector<double>{1.0, 2.0, 3.0});
  s.set_constraint_result("c", {true, false, true});
  const ResultView inside(s, 1);
  EXPECT_EQ(inside.count(), 2u);
  EXPECT_EQ(inside.obj_value(), 2.0);
  EXPECT_FALSE(inside.raw_energy().has_value());
  // Setting constraint results does not fill in feasibility; that list stays unset until it is set
  // itself.
  EXPECT_FALSE(inside.feasible().has_value());
  EXPECT_EQ(*inside.constraints(), (std::vector<std::pair<std::string, bool>>{{"c", false}}));
  // Row 3 is one past the end. Building the view does not check the row, so the error comes from
  // the reads that follow.
  const ResultView past(s, 3);
  EXPECT_EQ(error_of([&] { past.count(); }), "index out of bounds: 3, is 3");
  EXPECT_EQ(error_of([&] { past.obj_value(); }), "index out of bounds: 3, is 3");
  EXPECT_EQ(error_of([&] { past.constraints(); }), "index out of bounds: 3, is 3");
  // No variable bounds were set, so there is no list to be out of range of, and the answer is
  // empty instead of an error.
  EXPECT_FALSE(past.variable_bounds().has_value());
  const SampleView beyond(s, 3);
  EXPECT_EQ(error_of([&] { beyond.to_vec(); }), "index out of bounds: 3, is 3");
  // y is a known column, yet the read still fails, because the view's row is checked too.
  EXPECT_EQ(error_of([&] { beyond.index_at("y"); }), "index out of bounds: 3, is 3");
  EXPECT_EQ(error_of([&] { s.index(3, 1); }), "index out of bounds: 3, is 3");
  EXPECT_EQ(s.index(2, 1), 3.5);
  EXPECT_EQ(error_of([&] { s.sample_at(3); }), "index out of bounds: 3, number of samples is 3");
  EXPECT_EQ(s.sample_at(2).row(), 2u);
}

TEST(Solution, BuildingColumns) {
  Solution s = three_rows();
  const std::vector<double> bad = {0.0, 1.0, 0.5};
  // The third value, 0.5, is not binary. The whole column is refused, so z must not appear among
  // the columns.
  EXPECT_EQ(error_of([&] { s.add_binary("z", bad); }), "sample contains incompatible variable assignments");
  EXPECT_EQ(s.num_columns(), 2u);
  const std::vector<double> ints = {1, 2, 3};
  s.add_integer("x", ints);  // replaced in place
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(s.columns().begin()->second.kind(), ColumnKind::Integer);
  // An inverted binary column is accepted without an error but does not raise the column count,
  // and its name is absent from the list checked below.
  s.add_col("nx", Vtype::InvertedBinary, ints);
  EXPECT_EQ(s.num_columns(), 2u);
  const std::vector<std::string> names = {"y", "zz"};
  // The result has one entry per requested name, in the same order: the removed column for y, and
  // an empty optional for the unknown zz.
  auto removed = s.remove_cols(names);
  EXPECT_TRUE(removed[0].has_value());
  EXPECT_FALSE(removed[1].has_value());
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x"}));

  ArcEnv env;
  env.insert("b", Vtype::Binary, std::nullopt);
  VarRef b = env.lookup("b");
  // The inversion is evaluated before the solution is built, yet the solution gets columns for b
  // and r alone.
  ~b;
  env.insert("r", Vtype::Real, std::nullopt);
  Solution from_env = Solution::for_environment(env);
  EXPECT_EQ(from_env.variable_names(), (std::vector<std::string>{"b", "r"}));
}

// A span and a moved vector take different overloads, which must give equal solutions. The values
// need real work in a Binary or Integer column: 0.9999995 has to be rounded to 1.
TEST(Solution, ColumnsFromMovedValuesMatchCopiedOnes) {
  const std::vector<double> values = {0.9999995, -0.0, 1.0};
  for (Vtype vtype : {Vtype::Binary, Vtype::Integer, Vtype::Real, Vtype::InvertedBinary}) {
    SCOPED_TRACE(static_cast<int>(vtype));
    Solution copied, moved;
    copied.set_counts({1, 1, 1});
    moved.set_counts({1, 1, 1});
    copied.add_col("v", vtype, std::span<const double>(values));
    moved.add_col("v", vtype, std::vector<double>(values));
    EXPECT_TRUE(copied == moved);
  }
  EXPECT_EQ(Column::tolerant(ColumnKind::Spin, {0.9999995, -1.0}, std::nullopt).values(),
            (std::vector<double>{1.0, -1.0}));
  EXPECT_EQ(error_of([] { Column::tolerant(ColumnKind::Binary, {1.0, 2.0}, std::nullopt); }),
            "sample contains incompatible variable assignments");
  EXPECT_EQ(column_kind(Vtype::InvertedBinary), ColumnKind::Real);
  Solution s = three_rows();
  const Solution before = s;
  // The second value, 0.0, is no spin. A column handed over by move must also leave the solution
  // unchanged when it is refused, here for a bad value and next for a bad length.
  EXPECT_EQ(error_of([&] { s.add_col("z", Vtype::Spin, std::vector<double>{1.0, 0.0, -1.0}); }),
            "sample contains incompatible variable assignments");
  EXPECT_EQ(error_of([&] { s.add_col("z", Vtype::Spin, std::vector<double>{1.0, -1.0}); }),
            "sample incorrect length: column 'z' has 2 values, the solution has 3 rows");
  EXPECT_TRUE(s == before);
}

TEST(Solution, PushIsAllOrNothing) {
  Solution s;
  Solution::Sample row;
  row.emplace("x", Assignment::binary(1));
  row.emplace("y", Assignment::real_value(2.5));
  // The solution has no columns yet, so the first push creates x and y from the row; later rows
  // must match them in names and kinds.
  s.push(row, 2, std::nullopt);
  s.push(row, 1, std::nullopt);
  EXPECT_EQ(s.num_rows(), 2u);

  const Solution before = s;
  Solution::Sample wrong_kind = row;
  // The number is the same as before, but a spin does not fit the binary column x.
  wrong_kind["x"] = Assignment::spin(1);
  EXPECT_EQ(error_of([&] { s.push(wrong_kind, 1, std::nullopt); }), "invalid data type: spin");
  Solution::Sample extra = row;
  extra.emplace("z", Assignment::real_value(1.0));
  EXPECT_NE(error_of([&] { s.push(extra, 1, std::nullopt); }), "");
  Solution::Sample missing;
  // x alone would be valid. Adding it without a y would leave the columns with different lengths,
  // so the whole row is refused.
  missing.emplace("x", Assignment::binary(0));
  EXPECT_NE(error_of([&] { s.push(missing, 1, std::nullopt); }), "");
  // The push passes no energy, so accepting it would leave two energies for three rows. The same
  // holds for the objective values below.
  s.set_raw_energies(std::vector<double>{0.0, 0.0});
  EXPECT_NE(error_of([&] { s.push(row, 1, std::nullopt); }), "");
  // Both lists are cleared again so that the final comparison with the snapshot covers only what
  // the refused pushes might have changed.
  s.set_raw_energies(std::nullopt);
  s.set_obj_values(std::vector<double>{0.0, 0.0});
  EXPECT_NE(error_of([&] { s.push(row, 1, std::nullopt); }), "");
  s.set_obj_values(std::nullopt);
  EXPECT_TRUE(s == before);

  // Without columns the rows are the counts: a row's new columns have none of them.
  Solution counted;
  counted.set_counts({1});
  EXPECT_EQ(error_of([&] { counted.push(row, 1, std::nullopt); }),
            "sample incorrect length: column 'x' is not in the solution, which has rows");
  EXPECT_EQ(counted.num_columns(), 0u);
}

TEST(Solution, EveryListKeepsOneEntryPerRow) {
  const std::vector<double> two = {1.0, 0.0};
  struct Case {
    const char* list;
    std::function<void(Solution&)> change;
  };
  // Each change offers two entries to a solution of three rows, and the first field is the label
  // that the error text must contain. For column y, the other column, x, still fixes the row count
  // at 3.
  const std::vector<Case> cases = {
      {"counts", [](Solution& s) { s.set_counts({1, 1}); }},
      {"raw_energies", [](Solution& s) { s.set_raw_energies(std::vector<double>{1.0, 2.0}); }},
      {"obj_values", [](Solution& s) { s.set_obj_values(std::vector<double>{1.0, 2.0}); }},
      {"feasible", [](Solution& s) { s.set_feasible(std::vector<bool>{true, false}); }},
      {"constraint result 'c0'", [](Solution& s) { s.set_constraint_result("c0", {true, false}); }},
      {"variable bound result 'x'", [](Solution& s) { s.set_variable_bound_result("x", {true, false}); }},
      {"column 'z'", [&](Solution& s) { s.add_real("z", two); }},
      {"column 'y'", [&](Solution& s) { s.add_real("y", two); }},  // a replaced column keeps the rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    Solution s = three_rows();
    const Solution before = s;
    EXPECT_EQ(error_of([&] { c.change(s); }),
              "sample incorrect length: " + std::string(c.list) + " has 2 values, the solution has 3 rows");
    EXPECT_TRUE(s == before);
  }

  // Without columns there are no rows to compare with; the first column must fit the lists.
  Solution lists_first;
  lists_first.set_counts({1, 1});
  lists_first.set_obj_values(std::vector<double>{1.0, 2.0});
  const std::vector<double> three = {1.0, 0.0, 1.0};
  EXPECT_EQ(error_of([&] { lists_first.add_real("x", three); }),
            "sample incorrect length: counts has 2 values, the solution has 3 rows");
  // Two values match both lists, so the column is accepted.
  lists_first.add_real("x", two);
  // A sole column is replaced with the row count the lists have.
  EXPECT_EQ(error_of([&] { lists_first.add_real("x", three); }),
            "sample incorrect length: counts has 2 values, the solution has 3 rows");
  EXPECT_EQ(lists_first.num_rows(), 2u);
  lists_first.remove_col("x");
  // With the column gone there is no row count to enforce, so a list of one entry is accepted
  // beside two counts.
  lists_first.set_feasible(std::vector<bool>{true});
  EXPECT_EQ(lists_first.num_rows(), 2u);  // one per count
  EXPECT_EQ(Solution().num_rows(), 0u);
}

TEST(Solution, ReplacedListsOfAnyLengthAndTheRowCheck) {
  Solution s = three_rows();
  s.check_rows();
  // The replacing setters skip the length check that set_obj_values makes; check_rows finds the
  // mismatch afterwards.
  s.replace_obj_values(std::vector<double>{1.0});
  EXPECT_EQ(s.obj_values()->size(), 1u);
  EXPECT_EQ(error_of([&] { s.check_rows(); }), "sample incorrect length: obj_values has 1 values, the solution has 3 rows");
  s.replace_raw_energies(std::vector<double>{1.0, 2.0, 3.0, 4.0});
  s.check_columns();  // the columns still hold one value per row
  // The statistics read the rows the lists have in common.
  EXPECT_EQ(s.expectation_value(), 1.0);
  // There are four energies but three rows, so the fourth is ignored: (3*1 + 2*2 + 1*3) / 6 =
  // 10/6. For the single objective value above, only the first count is used: 3*1 / 3 = 1.
  EXPECT_EQ(s.expectation_value(tessaro_types::ValueSource::RawEnergies), (3.0 * 1 + 2.0 * 2 + 1.0 * 3) / 6.0);
  s.replace_obj_values(std::nullopt);
  // With the objective values gone, the check goes on to report the energies, which are one too
  // long.
  EXPECT_EQ(error_of([&] { s.check_rows(); }),
            "sample incorrect length: raw_energies has 4 values, the solution has 3 rows");
  s.replace_raw_energies(std::nullopt);
  s.check_rows();
  // Without columns there are no rows to hold the lists to.
  Solution bare;
  bare.set_counts({1, 2});
  bare.replace_obj_values(std::vector<double>{1.0});
  bare.check_rows();
}

TEST(Solution, ColumnLengthBesideTheOtherColumns) {
  Solution s;
  s.set_counts({1, 1});
  // Without columns the counts give the rows.
  EXPECT_EQ(error_of([&] { s.check_column_length("x", 3); }),
            "sample incorrect length: column 'x' has 3 values, the solution has 2 rows");
  s.check_column_length("x", 2);
  const std::vector<double> two = {0.0, 1.0};
  s.add_real("x", two);
  s.add_real("y", two);
  // Replacing a column: the other columns give the rows.
  EXPECT_EQ(error_of([&] { s.check_column_length("x", 3); }),
            "sample incorrect length: column 'x' has 3 values, the solution has 2 rows");
  s.check_column_length("x", 2);
  // A name not yet in use is held to the same two rows.
  s.check_column_length("z", 2);
}

TEST(Solution, BestRows) {
  Solution s;
  const std::vector<double> x = {0, 1, 0, 1};
  s.set_counts({1, 1, 1, 1});
  s.add_binary("x", x);
  // The third value is the next double after 1.0. It still ties with 1.0, so best compares with a
  // tolerance, and both rows come back.
  const std::vector<double> values = {3.0, 1.0, 1.0 + std::ldexp(1.0, -52), 2.0};
  s.set_obj_values(values);
  s.set_feasible(std::vector<bool>{true, true, true, true});
  // Calls best anew each time, so it sees the latest setters. It dereferences the result unchecked
  // and may only be used while some row is feasible.
  const auto best_rows = [&] {
    std::vector<std::size_t> rows;
    const auto best = s.best();
    for (const SampleView& v : *best) rows.push_back(v.row());
    return rows;
  };
  EXPECT_EQ(best_rows(), (std::vector<std::size_t>{1, 2}));
  // Row 1 holds the lowest value but is now infeasible, which leaves row 2 as the only best.
  s.set_feasible(std::vector<bool>{true, false, true, true});
  EXPECT_EQ(best_rows(), (std::vector<std::size_t>{2}));
  s.set_sense(Sense::Maximize);
  // Rows 0, 2 and 3 are feasible, and the largest number among them is 2.0 in row 3.
  s.set_obj_values(std::vector<double>{kNan, values[1], values[2], values[3]});
  EXPECT_EQ(best_rows(), (std::vector<std::size_t>{3}));  // a NaN is never best beside a number
  s.set_obj_values(std::vector<double>{kNan, values[1], -kNan, values[3]});
  s.set_feasible(std::vector<bool>{true, false, true, false});
  EXPECT_EQ(best_rows(), (std::vector<std::size_t>{0, 2}));  // unless every feasible value is NaN
  s.set_feasible(std::vector<bool>(4, false));
  EXPECT_FALSE(s.best().has_value());
  // Without a feasibility list there is no best row at all; unknown does not count as feasible.
  s.set_feasible(std::nullopt);
  EXPECT_FALSE(s.best().has_value());
}

TEST(Solution, ExtractFilterAndEquality) {
  Solution s = three_rows();
  s.set_constraint_result("c", {true, false, true});
  s.set_obj_values(std::vector<double>{1.0, 2.0, 3.0});
  // Row 1 keeps its count of 2 and its constraint result, and a list that was unset in the source
  // stays unset.
  Solution one = s.extract(1);
  EXPECT_EQ(one.num_rows(), 1u);
  EXPECT_EQ(one.counts(), (std::vector<std::uint64_t>{2}));
  EXPECT_FALSE(one.raw_energies().has_value());
  EXPECT_EQ(one.constraint_results().begin()->second.to_vector(), (std::vector<bool>{false}));

  // The mask selects rows 0 and 2, and the columns, counts, objective values and constraint
  // results must all be cut the same way.
  Solution kept = s.filter_by_mask({true, false, true});
  EXPECT_EQ(kept.columns().begin()->second.values(), (std::vector<double>{0, 1}));
  EXPECT_EQ(kept.counts(), (std::vector<std::uint64_t>{3, 1}));
  EXPECT_EQ(*kept.obj_values(), (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(kept.constraint_results().begin()->second.to_vector(), (std::vector<bool>{true, true}));
  EXPECT_EQ(error_of([&] { s.filter_by_mask({true, false}); }),
            "error during computation: The mask's length does not match the number of samples");
  // A list shorter than the rows (as the replacing setters leave it) gives what it holds of the rows kept.
  Solution short_list = s;
  short_list.replace_obj_values(std::vector<double>{1.0, 2.0});
  // The mask keeps rows 1 and 2, but the list ends at row 1, so only 2.0 remains.
  EXPECT_EQ(*short_list.filter_by_mask({false, true, true}).obj_values(), (std::vector<double>{2.0}));
  EXPECT_EQ(*short_list.filter_by_mask({true, true, false}).obj_values(), (std::vector<double>{1.0, 2.0}));

  // Column order does not matter; equality is symmetric over the result maps.
  Solution reordered;
  reordered.set_counts(s.counts());
  reordered.add_real("y", s.columns().find("y")->second.values());
  reordered.add_binary("x", s.columns().find("x")->second.values());
  reordered.set_obj_values(s.obj_values());
  reordered.set_constraint_result("c", s.constraint_results().find("c")->second.to_vector());
  EXPECT_TRUE(reordered == s);
  // Only one side has this result. Comparing in both directions catches an equality that walks
  // just one side's map.
  reordered.set_variable_bound_result("x", {true, true, true});
  EXPECT_FALSE(reordered == s);
  EXPECT_FALSE(s == reordered);

  Solution with_nan = s;
  with_nan.set_obj_values(std::vector<double>{kNan, 2.0, 3.0});
  // Even an exact copy is unequal once an objective value is NaN, so comparing with a snapshot
  // works only for solutions without NaN.
  Solution copy = with_nan;
  EXPECT_FALSE(copy == with_nan);
}

}  // namespace
