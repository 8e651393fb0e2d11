/*
 * Checks how a model is evaluated over the rows of a solution, and what the solution type computes
 * from its lists afterwards. Variables are met by their environment ids: one row fills a dense
 * list indexed by id, expressions are computed per row, and the evaluation joins objective values,
 * constraint results and bound checks into feasibility. Other cases start from lists set by hand
 * and cover statistics, the folding of equal rows and merging. Expected values are small enough to
 * work out on paper, and failures are compared as exact texts through error_of. The cases share no
 * state; each builds its own environment or model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/ops/arithmetic.hpp"
#include "core/solution/dense_sample.hpp"
#include "error/error.hpp"
#include "error_of.hpp"
#include "evaluated_rows.hpp"

namespace {

using namespace tessaro_core;
using namespace tessaro_core::solution;
using tessaro_error::TessaroError;
using tessaro_types::Comparator;
using tessaro_types::ValueSource;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();


// Builds a solution whose columns are all stored as reals, whatever the type of the variable they
// are later matched with. The counts go in first and hold one entry per row, so an empty counts
// list goes with empty columns.
Solution table(std::vector<std::pair<std::string, std::vector<double>>> columns, std::vector<std::uint64_t> counts) {
  Solution s;
  s.set_counts(std::move(counts));
  for (auto& [name, values] : columns) s.add_real(name, values);
  return s;
}

// The filled list is indexed by variable id, not by column position, so its length follows the ids
// in the environment. The partner made by ~x has its own entry although the solution has no column
// for it.
TEST(DenseSample, FillFromAView) {
  ArcEnv env;
  VarRef x = env.insert("x", Vtype::Binary, std::nullopt);
  // Called for its side effect: it inserts the partner of x before y, which gives x, ~x and y the
  // ids 0, 1 and 2. With x = 1 and y = 0 the list becomes 1, 0, 0.
  ~x;
  env.insert("y", Vtype::Binary, std::nullopt);
  Solution s = table({{"x", {1.0}}, {"y", {0.0}}}, {1});
  std::vector<double> sample;
  dense_sample_from_view(*env.read(), *s.sample(0), sample);
  EXPECT_EQ(sample, (std::vector<double>{1.0, 0.0, 0.0}));

  // A removed id keeps what the list held; a longer list keeps its length.
  VarRef z = env.insert("z", Vtype::Binary, std::nullopt);
  env.remove(env.lookup("y"));
  // The ids in use are now 0 (x), 1 (~x) and 3 (z). With x = 0 and z = 1 the entries 0, 1 and 3
  // are overwritten by 0, 1 and 1; the 7 at the removed id 2 and the 9 past the last id stay.
  std::vector<double> reused = {9.0, 9.0, 7.0, 9.0, 9.0};
  Solution sz = table({{"x", {0.0}}, {"z", {1.0}}}, {1});
  dense_sample_from_view(*env.read(), *sz.sample(0), reused);
  EXPECT_EQ(reused, (std::vector<double>{0.0, 1.0, 7.0, 1.0, 9.0}));

  // A missing column fails after the earlier variables were written.
  Solution only_x = table({{"x", {1.0}}}, {1});
  std::vector<double> partial;
  EXPECT_EQ(error_of([&] { dense_sample_from_view(*env.read(), *only_x.sample(0), partial); }),
            "variable does not exist: z");
  EXPECT_EQ(partial[0], 1.0);
  (void)z;
}

// Each row is evaluated three ways that must agree: by the formula written out, by a range of rows
// and by a view of one sample. Row 0 has x = 0 and y = 1 and gives 0 + 1 + 3 = 4; row 3 has x = 1
// and y = 1 and gives 2 + 0 + 3 = 5.
TEST(DenseSample, EvaluateOneRowAndARange) {
  ArcEnv env;
  VarRef x = env.insert("x", Vtype::Binary, std::nullopt);
  VarRef y = env.insert("y", Vtype::Binary, std::nullopt);
  const Expression e = 2.0 * x + ~x + 3.0 * y;
  std::vector<double> xs, ys;
  for (int i = 0; i < 10; ++i) {
    xs.push_back(i % 2);
    ys.push_back(i % 3 == 0 ? 1.0 : 0.0);
  }
  Solution s = table({{"x", xs}, {"y", ys}}, std::vector<std::uint64_t>(10, 1));
  const std::vector<double> all = evaluated_rows(e, s, 0, 10);
  ASSERT_EQ(all.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(all[i], 2.0 * xs[i] + (1.0 - xs[i]) + 3.0 * ys[i]);
    EXPECT_EQ(evaluate_sample_view(e, *s.sample(i)), all[i]);
  }
  // The range is half open: 4 to 6 covers rows 4 and 5. An empty range succeeds even on a solution
  // that has no column for x or y, because no row is met that would need one.
  EXPECT_EQ(evaluated_rows(e, s, 4, 6), (std::vector<double>{all[4], all[5]}));
  EXPECT_TRUE(evaluated_rows(e, s, 3, 3).empty());
  EXPECT_TRUE(evaluated_rows(e, Solution(), 0, 0).empty());

  // A variable without a column ends the range at its first row, with no values.
  env.insert("z", Vtype::Binary, std::nullopt);
  // The expression does not use z, yet its missing column is an error, since the environment's
  // variables are what the row must supply. The 7 shows that the throw comes before anything is
  // assigned to the caller's vector.
  std::vector<double> values = {7.0};
  EXPECT_EQ(error_of([&] { values = evaluated_rows(e, s, 3, 10); }), "variable does not exist: z");
  EXPECT_EQ(values, std::vector<double>{7.0});
  EXPECT_EQ(error_of([&] { evaluate_sample_view(e, *s.sample(0)); }), "variable does not exist: z");
}

// Minimize 2x + y over binaries x and y, subject to c: x + y <= 1.
struct SmallModel {
  // Members are initialized in the order of declaration, so the model must stay first: x and y are
  // created by calls on it. The constructor body then finds all three ready.
  Model model{"m", Sense::Minimize};
  VarRef x = model.add_var("x", Vtype::Binary, std::nullopt);
  VarRef y = model.add_var("y", Vtype::Binary, std::nullopt);
  SmallModel() {
    model.set_objective(2.0 * x + y);
    model.constraints().add_constraint(Constraint(x + y, 1.0, Comparator::Le, "c"));
  }
};

// The rows (x, y) are (0, 1), (1, 1) and (1, 2). The objective 2x + y gives 1, 3 and 4; the
// constraint x + y <= 1 holds for the sum 1 and fails for 2 and 3; the value 2 leaves the bounds
// of the binary y. A row is feasible when its constraint results and its bound results are all
// true, which leaves the first row.
TEST(EvaluateSolution, FillsValuesFeasibilityAndResults) {
  SmallModel f;
  Solution s = table({{"x", {0, 1, 1}}, {"y", {1, 1, 2}}}, {1, 2, 3});
  s.set_sense(Sense::Maximize);
  Solution e = f.model.evaluate_solution(s);
  EXPECT_EQ(*e.obj_values(), (std::vector<double>{1, 3, 4}));
  EXPECT_EQ(e.constraint_results().find("c")->second.to_vector(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(e.variable_bounds().find("y")->second.to_vector(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(*e.feasible(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(e.sense(), Sense::Minimize);  // the model's: its objective values are the model's
  EXPECT_EQ(e.counts(), s.counts());

  // Without rows the results still have an entry under each name, with an empty list, so a lookup
  // by name does not depend on there being samples.
  Solution empty = table({{"x", {}}, {"y", {}}}, {});
  Solution none = f.model.evaluate_solution(empty);
  EXPECT_TRUE(none.obj_values()->empty());
  EXPECT_TRUE(none.constraint_results().find("c")->second.empty());
  EXPECT_TRUE(none.variable_bounds().find("x")->second.empty());
}

// The statements build on each other: the variable added halfway stays in the model for the checks
// after it.
TEST(EvaluateSolution, ErrorsInTheirOrder) {
  SmallModel f;
  EXPECT_EQ(error_of([&] { f.model.evaluate_solution(table({{"y", {1}}}, {1})); }),
            "error in evaluation: \nvariable 'x' is not contained in sample");
  EXPECT_EQ(error_of([&] { f.model.evaluate_solution(table({{"x", {1}}, {"y", {1}}, {"q", {1}}}, {1})); }),
            "variable does not exist: q");
  // Without rows the extra column is not looked up.
  EXPECT_EQ(error_of([&] { f.model.evaluate_solution(table({{"x", {}}, {"y", {}}, {"q", {}}}, {})); }), "");
  // An environment variable the model does not use still needs a column.
  f.model.add_var("unused", Vtype::Real, std::nullopt);
  EXPECT_EQ(error_of([&] { f.model.evaluate_solution(table({{"x", {1}}, {"y", {1}}}, {1})); }),
            "variable does not exist: unused");
  // Every list must hold one entry per row, also the objective values the evaluation replaces.
  Solution short_list = table({{"x", {1, 0}}, {"y", {1, 1}}}, {1, 1});
  short_list.replace_obj_values(std::vector<double>{1.0});
  EXPECT_EQ(error_of([&] { f.model.evaluate_solution(short_list); }),
            "sample incorrect length: obj_values has 1 values, the solution has 2 rows");
  // x = 1 and y = 0 meet the constraint and their own bounds, so the false comes from the third
  // variable alone: -1e-12 lies below the lower bound 0 of a real added without bounds, and no
  // tolerance is applied.
  Solution negative = table({{"x", {1}}, {"y", {0}}, {"unused", {-1e-12}}}, {1});
  EXPECT_EQ(*f.model.evaluate_solution(negative).feasible(), (std::vector<bool>{false}));
}

// The model's variables listed before the evaluation, or only once it fails; the columns met with
// their variables in order, or each by name: the same solution or the same error on random models
// and solutions, columns missing, extra or out of order, without rows; over environments with
// partners and with removed variables (where the list always comes first).
TEST(EvaluateSolution, VariablesCheckedBeforeOrOnFailureAlike) {
  std::mt19937_64 rng(23);
  // Turns an evaluation into one text, so that a result and an error can be compared in the same
  // way. Names are written beside their flags, which makes a result filed under the wrong variable
  // visible.
  const auto outcome = [](const Model& model, const Solution& input, Model::VariableCheck check, NameMatch match) {
    std::string seen;
    const std::string error = error_of([&] {
      const Solution out = model.evaluate_solution(input, check, match);
      for (double v : *out.obj_values()) seen += std::to_string(v) + " ";
      for (bool f : *out.feasible()) seen += f ? "T" : "F";
      for (const auto& [name, flags] : out.variable_bounds()) {
        seen += " " + name + ":";
        for (bool f : flags.to_vector()) seen += f ? "T" : "F";
      }
      for (const auto& [name, flags] : out.constraint_results()) {
        for (bool f : flags.to_vector()) seen += " " + name + (f ? ":T" : ":F");
      }
    });
    return error.empty() ? seen : "error: " + error;
  };
  std::size_t errors = 0;
  for (int round = 0; round < 200; ++round) {
    Model model("m", Sense::Minimize);
    std::vector<VarRef> vars;
    const int n = 2 + static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) {
      const std::string name = "v" + std::to_string(i);
      // Bounds that tell the variables apart (the first may be inverted): a column given another's
      // bounds shows.
      vars.push_back(i == 0 || rng() % 2 == 0 ? model.add_var(name, Vtype::Binary, std::nullopt)
                                    : model.add_var(name, Vtype::Integer,
                                                    tessaro_types::LazyBounds{0.0, static_cast<double>(rng() % 3)}));
    }
    const VarRef unused = model.add_var("unused", Vtype::Real, std::nullopt);
    Expression objective(model.environment());
    // The two ids of a quadratic term are drawn independently and may be the same, so squares
    // occur as well as products of two variables.
    for (int t = 0; t < 6; ++t) objective.add_quadratic(vars[rng() % n].id(), vars[rng() % n].id(), 1.0 + t);
    // vars[0] is binary in every round, because the choice above tests i == 0 first; inserting its
    // inverted partner is therefore possible here.
    if (round % 5 == 1) objective.add_linear(model.environment().insert_inverted(vars[0]).id(), 2.0);
    objective.settle();
    model.objective() = objective;
    Expression lhs(model.environment());
    lhs.add_linear(vars[1].id(), 1.0);
    lhs.settle();
    // The column values drawn below are 0, 1 and 2, so v1 <= 0.5 holds for 0 and fails for the
    // other two.
    model.constraints().add_constraint(Constraint(lhs, 0.5, Comparator::Le, "c"));
    // The two removals fall into different rounds. Removing the unused variable leaves a gap in
    // the ids and, since columns are made for the remaining variables, no column for it.
    if (round % 7 == 2) model.environment().remove(unused);
    if (round % 7 == 3) model.environment().remove(vars.back());  // one the objective may still use
    Solution input;
    const std::size_t rows = 1 + rng() % 3;
    input.set_counts(std::vector<std::uint64_t>(rows, 1));
    std::vector<std::string> names;
    for (const VarRef& var : model.environment().vars()) {
      // Partners get no column, as their value follows from the variable they invert. For other
      // variables one draw in ten leaves the column out, which is where most of the rounds that
      // end in an error come from.
      if (var.vtype() == Vtype::InvertedBinary || rng() % 10 == 0) continue;  // a column missing
      names.push_back(var.name());
    }
    if (rng() % 4 == 0) std::shuffle(names.begin(), names.end(), rng);
    for (const std::string& name : names) {
      std::vector<double> values(rows);
      for (double& v : values) v = static_cast<double>(rng() % 3);
      input.add_real(name, values);
    }
    // The length is asked of the input instead of taken from rows: if all columns happened to be
    // left out, the input has no rows and the extra column must be empty too.
    if (rng() % 8 == 0) input.add_real("extra", std::vector<double>(input.num_rows(), 1.0));
    if (round % 11 == 4) input = input.filter_by_mask(std::vector<bool>(input.num_rows(), false));  // no rows
    // The reference for this round. All four combinations of check and name matching are compared
    // with it, its own combination included.
    const std::string listed = outcome(model, input, Model::VariableCheck::Listed, NameMatch::Lookup);
    for (const auto check : {Model::VariableCheck::Listed, Model::VariableCheck::Deferred}) {
      for (const auto match : {NameMatch::Lookup, NameMatch::Position}) {
        EXPECT_EQ(outcome(model, input, check, match), listed) << "round " << round;
      }
    }
    errors += listed.starts_with("error") ? 1 : 0;
  }
  // Guards the generator: if nearly all rounds failed, or nearly none, the comparison above would
  // hold without showing much. Of 200 rounds, 21 to 179 must end in an error.
  EXPECT_GT(errors, 20u);
  EXPECT_LT(errors, 180u);
}

TEST(ViolatedConstraints, OfOneSample) {
  SmallModel f;
  // Adding 0.0 leaves the value of x as it is, so d demands x = 0. The sample has x = y = 1, which
  // breaks both c (2 <= 1) and d (1 = 0), and they come back in the order they were added.
  f.model.constraints().add_constraint(Constraint(f.x + 0.0, 0.0, Comparator::Eq, "d"));
  Solution s = table({{"x", {1}}, {"y", {1}}}, {1});
  ConstraintCollection violated = f.model.violated_constraints(*s.sample(0));
  std::vector<std::string> keys;
  for (const auto& entry : violated) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"c", "d"}));
  // The sample has no column for q, so an evaluation that looked up variables would fail here.
  Model bare("b", Sense::Minimize);
  bare.add_var("q", Vtype::Binary, std::nullopt);
  EXPECT_TRUE(bare.violated_constraints(*s.sample(0)).empty());  // no constraint, no lookup
}

TEST(Statistics, Table) {
  Solution s = table({{"x", {0, 1}}}, {3, 1});
  EXPECT_EQ(error_of([&] { s.expectation_value(); }), "error during computation: Field 'obj_values' not evaluated.");
  s.set_raw_energies(std::vector<double>{1.0, 3.0});
  // The mean is weighted by the counts: (3 * 1 + 1 * 3) / 4 = 1.5. The feasibility ratio below is
  // weighted the same way, 3 of 4.
  EXPECT_EQ(s.expectation_value(ValueSource::RawEnergies), 1.5);
  s.set_feasible(std::vector<bool>{true, false});
  EXPECT_EQ(s.feasibility_ratio(), 0.75);
  // With beta = 0 each factor exp(-beta * v) is 1, so the result is the plain weighted mean.
  // Negative zero passes the check for beta >= 0 and behaves alike.
  EXPECT_EQ(s.temperature_weighted(0.0, ValueSource::RawEnergies), 1.5);
  EXPECT_EQ(s.temperature_weighted(-0.0, ValueSource::RawEnergies), 1.5);
  // Every weight c * exp(-beta * v) underflows to 0: the mean tends to the smallest value.
  EXPECT_EQ(s.temperature_weighted(1e308, ValueSource::RawEnergies), 1.0);
  EXPECT_EQ(error_of([&] { s.temperature_weighted(-1.0); }), "error during computation: beta needs to be >= 0, is -1");
  EXPECT_EQ(error_of([&] { s.temperature_weighted(INFINITY); }),
            "error during computation: beta needs to be >= 0, is inf");

  Solution uneven;  // without columns the lists need not agree: the shorter one counts
  uneven.set_counts({1, 1, 1});
  uneven.set_obj_values(std::vector<double>{2.0, 4.0});
  EXPECT_EQ(uneven.expectation_value(), 3.0);
  Solution empty;
  empty.set_obj_values(std::vector<double>{});
  empty.set_feasible(std::vector<bool>{});
  // With no samples the total weight is 0, and the statistics answer NaN instead of an error.
  EXPECT_TRUE(std::isnan(empty.expectation_value()));
  EXPECT_TRUE(std::isnan(empty.feasibility_ratio()));
  EXPECT_TRUE(std::isnan(empty.cvar(0.5)));

  struct CvarCase {
    std::vector<double> values;
    double alpha;
    double expected;
  };
  // The mean of the smallest ceil(alpha * n) values. For 4, 1, 3, 2 and alpha 0.5 these are 1 and
  // 2, mean 1.5; for 4, 1, 3 the product 1.5 is rounded up to 2 values, 1 and 3, mean 2. A tiny
  // alpha still takes one value.
  const std::vector<CvarCase> cvars = {
      {{4.0, 1.0, 3.0, 2.0}, 0.5, 1.5},
      {{4.0, 1.0, 3.0, 2.0}, 1.0, 2.5},
      {{4.0, 1.0, 3.0, 2.0}, 1e-300, 1.0},
      {{4.0, 1.0, 3.0}, 0.5, 2.0},
      {{kNan, 1.0, 2.0}, 0.6, 1.5},  // the positive NaN is the largest
  };
  for (const CvarCase& c : cvars) {
    SCOPED_TRACE(std::to_string(c.values.size()) + " values, alpha " + std::to_string(c.alpha));
    const std::size_t n = c.values.size();
    Solution v = table({{"x", std::vector<double>(n, 0.0)}}, std::vector<std::uint64_t>(n, 1));
    v.set_obj_values(c.values);
    EXPECT_EQ(v.cvar(c.alpha), c.expected);
  }
  Solution v = table({{"x", {0, 1}}}, {1, 1});
  v.set_obj_values(std::vector<double>{1.0, 2.0});
  EXPECT_EQ(error_of([&] { v.cvar(0.0); }), "error during computation: alpha not in (0, 1], is 0");
  EXPECT_EQ(error_of([&] { v.cvar(1.5); }), "error during computation: alpha not in (0, 1], is 1.5");

  // Violating rows are counted without their counts: c1 fails in two rows, c2 in one whose count
  // is 100, and c1 is the answer.
  Solution c = table({{"x", {0, 1, 0}}}, {1, 1, 100});
  EXPECT_EQ(error_of([&] { c.highest_constraint_violations(); }), "error during computation: constraints is not set.");
  c.set_constraint_result("c1", {false, false, true});
  c.set_constraint_result("c2", {true, true, false});
  EXPECT_EQ(*c.highest_constraint_violations(), "c1");
}

TEST(Aggregate, FoldsEqualRows) {
  // Rows 0, 2 and 3 are equal, so their counts add up to 1 + 2 + 3 = 6. The folded row keeps the
  // place and the raw energy of its first occurrence, 5; the energies 7 and 8 are dropped.
  Solution s = table({{"x", {1, 0, 1, 1}}, {"y", {0, 1, 0, 0}}}, {1, 1, 2, 3});
  s.set_raw_energies(std::vector<double>{5, 6, 7, 8});
  s.aggregate();
  EXPECT_EQ(s.counts(), (std::vector<std::uint64_t>{6, 1}));
  EXPECT_EQ(*s.raw_energies(), (std::vector<double>{5, 6}));
  EXPECT_EQ(s.columns().find("x")->second.values(), (std::vector<double>{1, 0}));

  // Equality of rows is neither that of == nor that of the bits: 0.0 and -0.0 stay apart, while
  // two NaNs of different sign are folded.
  Solution zeros = table({{"r", {0.0, -0.0}}}, {1, 1});
  zeros.aggregate();
  EXPECT_EQ(zeros.num_rows(), 2u);
  Solution nans = table({{"r", {kNan, -kNan}}, {"q", {1, 1}}}, {1, 1});
  nans.aggregate();
  EXPECT_EQ(nans.counts(), (std::vector<std::uint64_t>{2}));
}

TEST(MergeMany, RulesAndTexts) {
  EXPECT_EQ(Solution::merge_many({}).sense(), Sense::Minimize);
  Solution a = table({{"x", {1}}, {"y", {0}}}, {1});
  // The same variables as a, in another column order. Merging matches them by name and keeps the
  // order of the first solution, so the two rows are equal and their counts add up to 1 + 2 = 3.
  Solution b = table({{"y", {0}}, {"x", {1}}}, {2});
  Solution max = a;
  max.set_sense(Sense::Maximize);
  Solution other = table({{"x", {1}}, {"z", {0}}}, {1});
  // The list holds plain pointers, so the solutions must outlive each merge. The same solution may
  // appear in it twice.
  std::vector<const Solution*> list = {&a, &max};
  EXPECT_EQ(error_of([&] { Solution::merge_many(list); }),
            "unsupported operation: solutions with different sense cannot be merged.");
  list = {&a, &other};
  EXPECT_EQ(error_of([&] { Solution::merge_many(list); }),
            "unsupported operation: solutions with different variables cannot be merged.");
  list = {&a, &b};
  Solution merged = Solution::merge_many(list);
  EXPECT_EQ(merged.variable_names(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(merged.counts(), (std::vector<std::uint64_t>{3}));
  list = {&a, &a};
  EXPECT_EQ(Solution::merge_many(list).counts(), (std::vector<std::uint64_t>{2}));

  // Timings: earliest start, latest end, qpu summed; raw energies only when both have them.
  Solution t1 = table({{"x", {1}}}, {1});
  Solution t2 = table({{"x", {0}}}, {1});
  // The joined start is the smaller of 36000 and 35880, the end the larger of 36300 and 36060. An
  // absent qpu time adds nothing, so the sum is 2.
  t1.set_timing(Timing{{36000, 0}, {36300, 0}, 2.0});
  t2.set_timing(Timing{{35880, 0}, {36060, 0}, std::nullopt});
  t1.set_raw_energies(std::vector<double>{1.0});
  t1.set_constraint_result("only_here", {true});
  list = {&t1, &t2};
  Solution joined = Solution::merge_many(list);
  EXPECT_EQ(joined.timing()->start.seconds, 35880);
  EXPECT_EQ(joined.timing()->end.seconds, 36300);
  EXPECT_EQ(*joined.timing()->qpu, 2.0);
  EXPECT_FALSE(joined.raw_energies().has_value());
  EXPECT_TRUE(joined.constraint_results().empty());
  EXPECT_EQ(joined.num_rows(), 2u);
  EXPECT_EQ(joined.counts().size(), 2u);

  // With a model the merged rows are evaluated.
  SmallModel f;
  Solution m1 = table({{"x", {1}}, {"y", {0}}}, {1});
  list = {&m1, &m1};
  // The equal rows are folded to one with count 2, and the model's objective gives it 2 * 1 + 0 =
  // 2.
  Solution evaluated = Solution::merge_many(list, &f.model);
  EXPECT_EQ(*evaluated.obj_values(), (std::vector<double>{2.0}));
  EXPECT_EQ(evaluated.counts(), (std::vector<std::uint64_t>{2}));
}

}  // namespace

// A packed column (binary or spin) meets the bounds of the variable its name matches, whatever that
// variable's type: each row's flag and feasibility as the same values held as doubles give them.
TEST(EvaluateSolution, PackedColumnsMeetBoundsAsDoublesDo) {
  Model model{"m", Sense::Minimize};
  const auto bounded = [](double lower, double upper) { return tessaro_types::LazyBounds{lower, upper}; };
  VarRef zero_to_two = model.add_var("h", Vtype::Integer, bounded(0.0, 2.0));
  VarRef one_to_three = model.add_var("i", Vtype::Integer, bounded(1.0, 3.0));
  VarRef zero_to_five = model.add_var("j", Vtype::Integer, bounded(0.0, 5.0));
  VarRef binary = model.add_var("b", Vtype::Binary, std::nullopt);
  VarRef narrow = model.add_var("r", Vtype::Real, bounded(-0.5, 0.5));
  model.set_objective(zero_to_two + one_to_three + zero_to_five + binary + narrow);
  struct Case {
    std::string name;
    ColumnKind kind;
    std::vector<double> values;
    std::vector<bool> within;
  };
  // The last column gives the expected flag of each row. The spin value -1 lies below the range 0
  // to 5, and both 1 and -1 lie outside -0.5 to 0.5, so the last case fails in each row.
  const std::vector<Case> cases = {
      // Of one kind after another column within other bounds: each column meets its own.
      {"h", ColumnKind::Binary, {0, 1, 1, 0}, {true, true, true, true}},
      {"i", ColumnKind::Binary, {0, 1, 1, 0}, {false, true, true, false}},
      {"j", ColumnKind::Spin, {-1, 1, 1, -1}, {false, true, true, false}},
      {"b", ColumnKind::Binary, {0, 1, 0, 1}, {true, true, true, true}},
      {"r", ColumnKind::Spin, {1, -1, 1, 1}, {false, false, false, false}},
  };
  Solution packed;
  Solution doubles;
  packed.set_counts({1, 1, 1, 1});
  doubles.set_counts({1, 1, 1, 1});
  for (const Case& c : cases) {
    packed.store(c.name, Column(c.kind, c.values));
    doubles.add_real(c.name, c.values);
    // Without this the two solutions could hold the same storage, and the comparison below would
    // say nothing about packed columns.
    ASSERT_TRUE(packed.columns().find(c.name)->second.packed());
  }
  const Solution a = model.evaluate_solution(packed);
  const Solution b = model.evaluate_solution(doubles);
  for (const Case& c : cases) {
    EXPECT_EQ(a.variable_bounds().find(c.name)->second.to_vector(), c.within) << c.name;
    EXPECT_EQ(b.variable_bounds().find(c.name)->second.to_vector(), c.within) << c.name;
  }
  // The column r is out of its bounds in all four rows, which makes each row infeasible whatever
  // the other columns give.
  EXPECT_EQ(*a.feasible(), std::vector<bool>(4, false));
  EXPECT_EQ(*a.feasible(), *b.feasible());
}
