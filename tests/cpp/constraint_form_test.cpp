// The constraint-form passes: ge-to-le and le-to-eq on models, the slack bounds of le-to-eq, its
// backward, its artifact's message and bytes, and its record entry with the shared tag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "hex_bytes.hpp"
#include "pass_support.hpp"
#include "brute_force.hpp"
#include "transform/analysis/max_bias.hpp"
#include "transform/analysis/min_val_in_constr.hpp"
#include "transform/register.hpp"
#include "transform/transformation/eq_constr_to_quad_pen/pass.hpp"
#include "transform/transformation/ge_to_le/pass.hpp"
#include "transform/transformation/integer_to_binary/pass.hpp"
#include "transform/transformation/le_to_eq/pass.hpp"
#include "transform/transformation/le_to_eq/ser_artifact.hpp"
#include "transpiler/manager.hpp"
#include "transpiler/registry.hpp"

namespace {

using namespace tessaro_transform::transformation::le_to_eq;
using tessaro_core::Constraint;
using tessaro_core::Model;
using tessaro_core::VarRef;
using tessaro_core::solution::Solution;
using tessaro_transform::into_step;
using tessaro_transform::analysis::MinConstraintValues;
using tessaro_transform::analysis::MinValueForConstraintAnalysis;
using tessaro_transform::transformation::eq_constr_to_quad_pen::EqualityConstraintsToQuadraticPenaltyPass;
using tessaro_transform::transformation::ge_to_le::GeToLeConstraintsPass;
using tessaro_transpiler::AnalysisManager;
using tessaro_transpiler::PassContext;
using tessaro_types::Bound;
using tessaro_types::Bounds;
using tessaro_types::Comparator;
using tessaro_types::LazyBounds;
using tessaro_types::Vtype;

using pass_support::kContext;
using pass_support::with_rows;

// Binaries x and y.
struct TwoBinaries {
  // The model must be declared before x and y, since their initializers add variables to it and
  // members are initialized in declaration order.
  Model model;
  VarRef x = model.add_var("x", Vtype::Binary, std::nullopt);
  VarRef y = model.add_var("y", Vtype::Binary, std::nullopt);
  void add(const tessaro_core::Expression& lhs, double rhs, Comparator comparator, const std::string& key) {
    model.constraints().add_constraint(Constraint(lhs, rhs, comparator), key);
  }
};

// Multiplying a >= row by -1 gives the equivalent <= row: x + 2y >= 3 becomes -x - 2y <= -3.
// Equality and <= rows must come through unchanged, and the order of the rows must hold.
TEST(GeToLe, NegatesGreaterOrEqualOnly) {
  TwoBinaries m;
  m.add(m.x + 2.0 * m.y, 3.0, Comparator::Ge, "a");
  m.add(m.x - m.y, 1.0, Comparator::Eq, "b");
  m.add(1.0 * m.x, 4.0, Comparator::Le, "c");
  m.add(1.0 * m.y, 0.0, Comparator::Ge, "d");
  // This fifth constraint has no given key. Its automatic one depends on a counter, so the loop
  // below checks only the first four keys.
  m.model.constraints().add_constraint(Constraint(1.0 * m.y, 1.0, Comparator::Ge));
  // The pass rewrites the model in place, so the comparison needs a copy taken beforehand.
  const Model before = m.model.deep_clone();
  GeToLeConstraintsPass().forward(m.model, kContext);
  const auto& c = m.model.constraints();
  ASSERT_EQ(c.size(), 5u);
  const std::vector<std::string> keys = {"a", "b", "c", "d"};
  std::size_t k = 0;
  for (const auto& [key, constraint] : c) {
    if (k < keys.size()) {
      EXPECT_EQ(key, keys[k]);
    }
    ++k;
  }
  EXPECT_EQ(c["a"].comparator(), Comparator::Le);
  EXPECT_EQ(c["a"].lhs().linear(m.x.id()), -1.0);
  EXPECT_EQ(c["a"].lhs().linear(m.y.id()), -2.0);
  EXPECT_EQ(c["a"].rhs(), -3.0);
  // Negating 0.0 gives -0.0, which compares equal to 0.0; only the sign bit shows that the
  // right-hand side was negated.
  EXPECT_TRUE(std::signbit(c["d"].rhs()) && c["d"].rhs() == 0.0);
  for (const char* same : {"b", "c"}) EXPECT_TRUE(c[same].equal_contents(before.constraints()[same])) << same;
  // The automatic-name flag stays with the constraint.
  EXPECT_EQ(std::next(c.begin(), 4)->second.auto_name(), std::next(before.constraints().begin(), 4)->second.auto_name());
  EXPECT_TRUE(m.model.objective().equal_contents(before.objective()));
}

// Places the minima in the cache under the key the pass looks up, so a test can hand le-to-eq
// values of its own without running the analysis.
AnalysisManager with_minimum(MinConstraintValues values) {
  AnalysisManager cache;
  cache.insert(std::string(MinValueForConstraintAnalysis::kKey), std::move(values));
  return cache;
}

// le-to-eq with the minimum-value analysis run on the model first.
LeToEqConstraintsArtifact le_to_eq(Model& model) {
  // The analysis has to see the rows before forward rewrites them, because forward reads each
  // row's minimum from this cache.
  const AnalysisManager cache = with_minimum(MinValueForConstraintAnalysis().run(model, kContext));
  return LeToEqConstraintsPass().forward(model, PassContext(cache));
}

// The slack stands for the value of the left-hand side: x + y <= 1 becomes x + y - slack == 0 with
// slack in [0, 1]. At x = y = 1 the slack would have to be 2, outside its bounds, so that point
// stays infeasible.
TEST(LeToEq, SlackTurnsLessOrEqualIntoEquality) {
  TwoBinaries m;
  m.add(m.x + m.y, 1.0, Comparator::Le, "c0");
  m.add(m.x - m.y, 1.0, Comparator::Eq, "c1");
  m.add(m.x + m.y, 1.0, Comparator::Ge, "c2");
  const Model before = m.model.deep_clone();
  EXPECT_EQ(LeToEqConstraintsPass().requires_().size(), 1u);
  EXPECT_EQ(LeToEqConstraintsPass().requires_()[0], "tessaro::min-value-for-constraint");
  const LeToEqConstraintsArtifact artifact = le_to_eq(m.model);
  EXPECT_EQ(artifact.slackvars, (std::vector<std::string>{"slack_c0"}));
  const VarRef slack = m.model.var("slack_c0");
  EXPECT_EQ(slack.vtype(), Vtype::Integer);
  EXPECT_EQ(slack.bounds(), (Bounds{0.0, 1.0}));
  EXPECT_TRUE(std::signbit(slack.bounds().lower.value()));  // the minimum value -0.0 of x + y
  const Constraint& c0 = m.model.constraints()["c0"];
  EXPECT_EQ(c0.comparator(), Comparator::Eq);
  // The old right-hand side 1 now lives in the slack's upper bound, which leaves 0 here.
  EXPECT_EQ(c0.rhs(), 0.0);
  EXPECT_TRUE(c0.lhs().equal_contents(m.x + m.y - slack));
  // The >= row is left alone too, so a pipeline that wants only equalities has to run ge-to-le
  // first.
  for (const char* same : {"c1", "c2"}) EXPECT_TRUE(m.model.constraints()[same].equal_contents(before.constraints()[same]));
}

TEST(LeToEq, TakenNameFallsBackToTheShortId) {
  Model model;
  model.add_var("slack_c0", Vtype::Binary, std::nullopt);  // id 0, short id "bM"
  const VarRef x = model.add_var("x", Vtype::Binary, std::nullopt);
  model.constraints().add_constraint(Constraint(1.0 * x, 1.0, Comparator::Le), "c0");
  // A taken name is neither an error nor reused: the pass adds a suffix. The artifact must list
  // the name really used, since backward finds the slack columns by it.
  EXPECT_EQ(le_to_eq(model).slackvars, (std::vector<std::string>{"slack_c0_bM"}));
  EXPECT_EQ(model.var("slack_c0_bM").vtype(), Vtype::Integer);
}

// The slack runs from the left-hand side's minimum to the right-hand side. It is an integer when
// the left-hand side can take only whole values, and real otherwise.
TEST(LeToEq, SlackBoundsReachTheLeftHandSidesMinimum) {
  struct Case {
    std::string what;
    // A function rather than an expression, because the variables must be created in the model
    // that each case builds for itself.
    std::function<tessaro_core::Expression(Model&)> lhs;
    double rhs;
    std::optional<double> map;  // the minimum value given, else the analysis's
    Vtype vtype;
    Bounds bounds;
  };
  // For -n with n in [0, 10] the minimum is -10, so the slack gets [-10, -2]. For 2s with s a spin
  // it is -2, which gives [-2, 0].
  const std::vector<Case> cases = {
      {"-n <= -2 over [0, 10]",
       [](Model& m) { return -1.0 * m.add_var("n", Vtype::Integer, LazyBounds{0.0, 10.0}); }, -2.0, std::nullopt,
       Vtype::Integer, {-10.0, -2.0}},
      {"x + 0.5y <= 2, map 0",
       [](Model& m) {
         // Both variables are binary, but the coefficient 0.5 lets the sum take fractional values,
         // so the slack has to be real.
         return m.add_var("x", Vtype::Binary, std::nullopt) + 0.5 * m.add_var("y", Vtype::Binary, std::nullopt);
       },
       2.0, 0.0, Vtype::Real, {0.0, 2.0}},
      {"a real variable", [](Model& m) { return 1.0 * m.add_var("r", Vtype::Real, LazyBounds{-2.0, 3.0}); }, 1.0,
       std::nullopt, Vtype::Real, {-2.0, 1.0}},
      {"a spin", [](Model& m) { return 2.0 * m.add_var("s", Vtype::Spin, std::nullopt); }, 0.0, std::nullopt,
       Vtype::Integer, {-2.0, 0.0}},
      {"a product over signed bounds",
       [](Model& m) {
         // The products at the corners are -3, -12, 2 and 8. The minimum -12 pairs the lower bound
         // of p with the upper bound of q, so combining the two lower bounds alone would give the
         // wrong answer.
         return m.add_var("p", Vtype::Integer, LazyBounds{-3.0, 2.0}) * m.add_var("q", Vtype::Integer, LazyBounds{1.0, 4.0});
       },
       5.0, std::nullopt, Vtype::Integer, {-12.0, 5.0}},
      {"an unbounded integer", [](Model& m) { return -1.0 * m.add_var("u", Vtype::Integer, std::nullopt); }, 0.0,
       std::nullopt, Vtype::Integer, {Bound::unbounded(), 0.0}},
      {"a map below the minimum", [](Model& m) { return 1.0 * m.add_var("x", Vtype::Binary, std::nullopt); }, 1.0,
       -3.0, Vtype::Integer, {-3.0, 1.0}},
      {"zero times an infinite bound",
       [](Model& m) {
         // z is fixed at 0 and w has no bounds. In floating point 0 times infinity is NaN, so the
         // product has to count as 0; x then adds its minimum 0, and the slack gets [0, 1].
         return m.add_var("z", Vtype::Integer, LazyBounds{0.0, 0.0}) * m.add_var("w", Vtype::Integer, std::nullopt) +
                m.add_var("x", Vtype::Binary, std::nullopt);
       },
       1.0, std::nullopt, Vtype::Integer, {0.0, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    model.constraints().add_constraint(Constraint(c.lhs(model), c.rhs, Comparator::Le), "c0");
    if (c.map) {
      // A given minimum is used as it stands. In the case with -3 the slack's lower bound is -3,
      // although x itself never goes below 0.
      const AnalysisManager cache = with_minimum({{"c0", *c.map}});
      LeToEqConstraintsPass().forward(model, PassContext(cache));
    } else {
      le_to_eq(model);
    }
    const VarRef slack = model.var("slack_c0");
    EXPECT_EQ(slack.vtype(), c.vtype);
    EXPECT_EQ(slack.bounds(), c.bounds);
  }
}

TEST(LeToEq, Failures) {
  const std::string missing = "compilation error: missing analysis pass 'tessaro::min-value-for-constraint'";
  Model empty;
  // The lookup of the analysis comes before any row is examined, so even a model without
  // constraints fails when the cache lacks it.
  EXPECT_EQ(error_of([&] { LeToEqConstraintsPass().forward(empty, kContext); }), missing);
  TwoBinaries wrong_type;
  wrong_type.add(wrong_type.x + wrong_type.y, 1.0, Comparator::Le, "c0");
  AnalysisManager doubles;
  // A value of the wrong type under the right key is reported just like a missing one.
  doubles.insert(std::string(MinValueForConstraintAnalysis::kKey), 0.0);
  EXPECT_EQ(error_of([&] { LeToEqConstraintsPass().forward(wrong_type.model, PassContext(doubles)); }), missing);

  struct Case {
    std::string key;
    double rhs;
    std::optional<double> map;
    std::string text;
  };
  // x + y takes whole values, so the slack is an integer with bounds [map, rhs], and a fraction
  // such as 1.5 or -0.5 at either end is refused. The last key is accepted for a constraint, but
  // its "-" is not allowed in the variable name built from it.
  const std::vector<Case> cases = {
      {"c0", 1.5, 0.0, "invalid bounds: Invalid upper bound for integer variable."},
      {"c0", 1.5, -0.5, "invalid bounds: Invalid lower and upper bound for integer variable."},
      {"c0", 1.0, -0.5, "invalid bounds: Invalid lower bound for integer variable."},
      {"c0", 1.0, std::nullopt, "no constraint for key: cache does not contain an entry for constraint 'c0'"},
      {"c-1", 1.0, 0.0, "variable name 'slack_c-1' invalid: must only contain alphanumeric characters, '_', ',', ')' or '('"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TwoBinaries m;
    m.add(m.x + m.y, c.rhs, Comparator::Le, c.key);
    MinConstraintValues map;
    // Without a value the map stays empty: the analysis is then present in the cache but has no
    // entry for this constraint, which gives a different error from a missing analysis.
    if (c.map) map.emplace(c.key, *c.map);
    const AnalysisManager cache = with_minimum(map);
    EXPECT_EQ(error_of([&] { LeToEqConstraintsPass().forward(m.model, PassContext(cache)); }), c.text);
    // A refused slack must not stay behind as a variable: the model still has only x and y.
    EXPECT_EQ(m.model.environment().num_variables(), 2u);
  }
}

// The two samples differ only in slack_c0. Once that column is dropped they are the same row, so
// they merge and their counts add up, 2 + 3 = 5. The name "gone" matches no column and is skipped
// without an error.
TEST(LeToEq, BackwardDropsSlacksAndMerges) {
  Solution solution;
  solution.set_counts({2, 3});
  solution.add_binary("x", std::vector<double>{1, 1});
  solution.add_integer("slack_c0", std::vector<double>{0, 1});
  const Solution back = LeToEqConstraintsPass::backward({std::vector<std::string>{"slack_c0", "gone"}}, solution);
  EXPECT_EQ(back.variable_names(), (std::vector<std::string>{"x"}));
  EXPECT_EQ(back.counts(), (std::vector<std::uint64_t>{5}));
}

TEST(LeToEqArtifact, MessageAndBytes) {
  const LeToEqConstraintsArtifact artifact{std::vector<std::string>{"slack_c0", ""}};
  const SerLeToEqConstraintsArtifact message = SerLeToEqConstraintsArtifact::create(artifact);
  // The empty name is still written, as a zero-length entry 0a00, so the list keeps its length and
  // order.
  EXPECT_EQ(to_hex(message.encode_to_bytes()), text_field_hex("0a", "slack_c0") + "0a00");
  EXPECT_EQ(debug_text(message), "SerLeToEqConstraintsArtifact { slackvars: [\"slack_c0\", \"\"] }");
  EXPECT_EQ(LeToEqConstraintsArtifact::deserialize(artifact.serialize()), artifact);
  // 0801 sends field 1 as a varint where a string is expected. Comparing the found position with
  // the prefix length checks that the field path follows the prefix directly, without fixing the
  // rest of the message.
  EXPECT_EQ(error_of([] { SerLeToEqConstraintsArtifact::decode_from_bytes(from_hex("0801")); }).find("SerLeToEqConstraintsArtifact.slackvars"),
            std::string("decoding failed: failed to decode Protobuf message: ").size());
}

TEST(LeToEq, RecordEntryCarriesThePenaltyTag) {
  // Registration has to come first, because the record finds its backward callbacks through the
  // registry.
  tessaro_transform::register_backward();
  TwoBinaries m;
  m.add(m.x + m.y, 1.0, Comparator::Le, "c0");
  // The analysis is added as its own step ahead of the pass, which only reads the cached result.
  const tessaro_transpiler::TransformationOutput out = tessaro_transpiler::PassManager()
                                                           .add_step(into_step(MinValueForConstraintAnalysis()))
                                                           .add_step(into_step(LeToEqConstraintsPass()))
                                                           .run(m.model);
  // Entry 0 belongs to the analysis step, so the transformation is entry 1.
  const auto& entry = std::get<tessaro_transpiler::PassEntry::Transform>(out.record.entries.at(1).value);
  EXPECT_EQ(entry.pass_id, "tessaro::le-to-eq-constraints");
  // The artifact's tag differs from the pass identifier above. Both the record's backward and the
  // callbacks below depend on this exact tag.
  EXPECT_EQ(entry.artifact.type_tag, "tessaro::equality-constraints-to-quadratic-penalty");
  Solution solution = with_rows(2);
  solution.add_binary("x", std::vector<double>{1, 1});
  solution.add_binary("y", std::vector<double>{0, 0});
  solution.add_integer("slack_c0", std::vector<double>{1, 1});
  const Solution back = out.record.backward(solution);
  EXPECT_EQ(back.variable_names(), (std::vector<std::string>{"x", "y"}));
  // The two rows become equal without the slack column and merge into one with count 2.
  EXPECT_EQ(back.counts(), (std::vector<std::uint64_t>{2}));

  // The callbacks choose by the entry's identifier: the penalty callback passes the le-to-eq
  // artifact through, the ge-to-le one refuses it, and le-to-eq's accepts only the shared tag.
  using tessaro_transpiler::registry::apply;
  EXPECT_EQ(apply("tessaro::equality-constraints-to-quadratic-penalty", entry.artifact, solution), solution);
  EXPECT_EQ(error_of([&] { apply("tessaro::ge-to-le-constraints", entry.artifact, solution); }),
            "compilation error: artifact type mismatch: expected 'tessaro::ge-to-le-constraints', found "
            "'tessaro::equality-constraints-to-quadratic-penalty'");
  // A copy is retagged, so the record's own entry stays as it was.
  tessaro_transpiler::ErasedArtifact own = entry.artifact;
  own.type_tag = "tessaro::le-to-eq-constraints";
  EXPECT_EQ(error_of([&] { apply("tessaro::le-to-eq-constraints", own, solution); }),
            "compilation error: artifact type mismatch: expected 'tessaro::equality-constraints-to-quadratic-penalty', "
            "found 'tessaro::le-to-eq-constraints'");
}

TEST(ConstraintForms, ChainToAnUnconstrainedBinaryModel) {
  // x + y >= 1 becomes -x - y <= -1, whose slack in [-2, -1] is -2 + one binary; the penalty then
  // makes the model unconstrained, and its best sample maps back to a feasible optimum.
  tessaro_transform::register_backward();
  TwoBinaries m;
  // With x + y >= 1 the cheapest feasible point of 2x + y is x = 0, y = 1, with the value 1.
  m.model.set_objective(2.0 * m.x + m.y);
  m.add(m.x + m.y, 1.0, Comparator::Ge, "c0");
  // The order matters: le-to-eq handles only <= rows and needs their minima, its integer slack
  // must exist before integer-to-binary runs, and the penalty pass comes last because it consumes
  // the equalities. The pipeline gets a clone, so m.model stays available for judging the result.
  const tessaro_transpiler::TransformationOutput out =
      tessaro_transpiler::PassManager()
          .add_step(into_step(GeToLeConstraintsPass()))
          .add_step(into_step(MinValueForConstraintAnalysis()))
          .add_step(into_step(LeToEqConstraintsPass()))
          .add_step(into_step(tessaro_transform::transformation::integer_to_binary::IntegerToBinaryPass()))
          .add_step(into_step(tessaro_transform::analysis::MaxBiasAnalysis()))
          .add_step(into_step(EqualityConstraintsToQuadraticPenaltyPass(2.0)))
          .run(m.model.deep_clone());
  EXPECT_TRUE(out.model.constraints().empty());
  std::vector<std::string> names;
  for (const VarRef& v : out.model.environment().vars()) {
    EXPECT_EQ(v.vtype(), Vtype::Binary);
    names.push_back(v.name());
  }
  // The slack's range [-2, -1] holds two values, so a single binary replaces it.
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "slack_c0_b0"}));
  const Solution every = out.model.evaluate_solution(brute_force::every_assignment(out.model));
  const std::vector<double>& values = *every.obj_values();
  const std::size_t best = static_cast<std::size_t>(std::min_element(values.begin(), values.end()) - values.begin());
  // At x = 0, y = 1 the slack can be -1 and the penalty vanishes, which leaves the plain
  // objective. At x = y = 0 the left-hand side is 0 while the slack is at most -1, so the
  // violation is at least 1 and the penalty lifts that point above the optimum.
  EXPECT_EQ(values[best], 1.0);
  // Backward only maps the sample to the original variables; evaluating it on the untouched model
  // is what supplies its feasibility.
  const Solution back = m.model.evaluate_solution(out.record.backward(every.extract(best)));
  EXPECT_EQ(back.variable_names(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(back.columns().at("y").values(), (std::vector<double>{1}));
  EXPECT_EQ(*back.feasible(), (std::vector<bool>{true}));
}

}  // namespace
