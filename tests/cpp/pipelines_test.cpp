// The two ready-made pipelines: their steps, texts and key sets, the models they refuse, the
// examples of le-to-eq slacks, and a property over random models: brute-forced minimisers of the
// final model map back through the record to feasible optima of the original, also when an
// if-else pass chooses the pipeline.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "brute_force.hpp"
#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "test_passes.hpp"
#include "transform/analysis/check_model_specs.hpp"
#include "transform/analysis/max_bias.hpp"
#include "transform/analysis/min_val_in_constr.hpp"
#include "transform/control_flow/ifelse/pass.hpp"
#include "transform/pipelines/to_binary_minimization.hpp"
#include "transform/pipelines/to_unconstrained_binary.hpp"
#include "transform/register.hpp"
#include "transform/transformation/binary_spin/pass.hpp"
#include "transform/transformation/eq_constr_to_quad_pen/pass.hpp"
#include "transform/transformation/integer_to_binary/pass.hpp"
#include "transpiler/manager.hpp"

namespace {

using namespace tessaro_core;
using tessaro_core::solution::Solution;
using tessaro_transform::analysis::CheckModelSpecsAnalysis;
using tessaro_transform::analysis::MaxBiasAnalysis;
using tessaro_transform::analysis::MinValueForConstraintAnalysis;
using tessaro_transform::control_flow::ifelse::ConditionPredicate;
using tessaro_transform::control_flow::ifelse::IfElsePass;
using tessaro_transform::pipelines::ToBinaryMinimizationPipeline;
using tessaro_transform::transformation::binary_spin::BinarySpinPass;
using tessaro_transform::transformation::eq_constr_to_quad_pen::EqualityConstraintsToQuadraticPenaltyPass;
using tessaro_transform::transformation::integer_to_binary::IntegerToBinaryPass;
using tessaro_types::Specs;
using tessaro_transform::pipelines::ToUnconstrainedBinaryPipeline;
using tessaro_transpiler::PassEntry;
using tessaro_transpiler::PassManager;
using tessaro_transpiler::Pipeline;
using tessaro_transpiler::PipelineStep;
using tessaro_transpiler::TransformationOutput;
using tessaro_types::LazyBounds;
using Keys = std::vector<std::string>;

class PipelinesTest : public testing::Test {
 protected:
  // Runs once, before the first test of the suite, because several tests map solutions back
  // through a record.
  static void SetUpTestSuite() { tessaro_transform::register_backward(); }
};

Keys list(const tessaro_transpiler::KeySet& keys) { return {keys.begin(), keys.end()}; }

// The order matters to callers that index the result: 0 is the minimization pipeline, 1 the
// unconstrained one. Every call builds new pipelines.
std::vector<Pipeline> both() { return {ToBinaryMinimizationPipeline::create(), ToUnconstrainedBinaryPipeline::create(1.0)}; }

// Runs on a deep clone, so the caller's model stays as it was and can still judge the solutions
// mapped back to it.
TransformationOutput run(const Pipeline& pipeline, const Model& model) {
  return PassManager().add_pipeline(pipeline).run(model.deep_clone());
}

// The pass object behind a step (a pipeline for a nested one).
const void* object_of(const PipelineStep& step) {
  // Whatever the kind of step, the address is reduced to `const void*`, so steps of different
  // kinds can be compared with each other.
  return std::visit([](const auto& pointer) -> const void* { return pointer.get(); }, step.handle());
}

TEST_F(PipelinesTest, StepsTextsAndKeySets) {
  const Pipeline minimization = ToBinaryMinimizationPipeline::create();
  EXPECT_EQ(minimization.display(),
            "\U0001F6E2\uFE0F to-binary-minimization  \n  \U0001F50E check-specs\n  \u2699\uFE0F change-sense\n"
            "  \u2699\uFE0F binary-spin\n  \u2699\uFE0F integer-to-binary");
  EXPECT_EQ(list(minimization.provides()), Keys{"tessaro::check-specs"});
  EXPECT_TRUE(minimization.requires_().empty());
  EXPECT_EQ(list(minimization.invalidates()), Keys{"tessaro::specs"});

  const Pipeline unconstrained = ToUnconstrainedBinaryPipeline::create(2.5);
  EXPECT_EQ(unconstrained.name(), "constrained-to-unconstrained");
  Keys shown;
  for (const PipelineStep& step : unconstrained.steps()) shown.push_back(step.display());
  EXPECT_EQ(shown, (Keys{"\U0001F50E check-specs", "\u2699\uFE0F binary-spin", "\u2699\uFE0F change-sense",
                         "\U0001F50E specs", "\u2699\uFE0F ge-to-le-constraints",
                         "\U0001F50E min-value-for-constraint", "\u2699\uFE0F le-to-eq-constraints",
                         "\u2699\uFE0F integer-to-binary", "\U0001F50E max-bias",
                         "\u2699\uFE0F equality-constraints-to-quadratic-penalty"}));
  // The keys come in byte order, not in the order of the steps that provide them.
  EXPECT_EQ(list(unconstrained.provides()), (Keys{"tessaro::check-specs", "tessaro::max-bias",
                                                  "tessaro::min-value-for-constraint", "tessaro::specs"}));
  // Both keys are provided by earlier steps of this same pipeline and are still reported, since
  // the set is a plain union over the steps.
  EXPECT_EQ(list(unconstrained.requires_()), (Keys{"tessaro::max-bias", "tessaro::min-value-for-constraint"}));
  EXPECT_EQ(list(unconstrained.invalidates()), Keys{"tessaro::specs"});

  // The parameters the passes were given.
  const auto analysis_at = [](const Pipeline& pipeline, std::size_t i) {
    // Alternative 1 of the handle is the analysis kind. `std::get` throws if the step at `i` is of
    // another kind, so a reordered pipeline fails here instead of reading the wrong pass.
    return std::get<1>(pipeline.steps().at(i).handle())->as_any();
  };
  const auto transformation_at = [](const Pipeline& pipeline, std::size_t i) {
    return std::get<0>(pipeline.steps().at(i).handle())->as_any();
  };
  Specs required;
  required.vtype = tessaro_types::VtypeSet{Vtype::Binary, Vtype::Spin, Vtype::Integer};
  EXPECT_EQ(analysis_at(minimization, 0).downcast<CheckModelSpecsAnalysis>()->specs(), required);
  // The unconstrained pipeline accepts the same variable types but adds a limit of degree 1 on
  // constraints, so `required` is extended rather than rebuilt.
  required.max_constraint_degree = 1;
  EXPECT_EQ(analysis_at(unconstrained, 0).downcast<CheckModelSpecsAnalysis>()->specs(), required);
  // The two pipelines order these steps differently: binary-spin follows change-sense in the
  // first, at index 2, and precedes it in the second, at index 1.
  for (const auto& [pipeline, at] : {std::pair{&minimization, 2}, std::pair{&unconstrained, 1}}) {
    const BinarySpinPass& binary_spin = *transformation_at(*pipeline, at).downcast<BinarySpinPass>();
    EXPECT_EQ(binary_spin.vtype(), Vtype::Binary);
    EXPECT_EQ(binary_spin.prefix(), "b");
  }
  // Index 9 is the last of the ten steps; the 2.5 given to `create` has to arrive there unchanged.
  EXPECT_EQ(
      transformation_at(unconstrained, 9).downcast<EqualityConstraintsToQuadraticPenaltyPass>()->penalty_scaling(),
      2.5);

  // Each call makes its own passes.
  for (int which = 0; which < 2; ++which) {
    const Pipeline first = both()[which];
    const Pipeline second = both()[which];
    // Every step of one pipeline is compared with every step of the other, so a pass shared
    // between different positions would be noticed too.
    for (const PipelineStep& a : first.steps()) {
      for (const PipelineStep& b : second.steps()) EXPECT_NE(object_of(a), object_of(b));
    }
  }
}

TEST_F(PipelinesTest, EachValidatesAloneAndRefusesModelsOutsideItsSpecs) {
  const std::string refused = "error in Analysis pass 'check-specs': model specs do not match the requirements.";
  for (const Pipeline& pipeline : both()) {
    SCOPED_TRACE(pipeline.name());
    Model empty;
    // An empty text means that no error was raised: a model without variables or constraints meets
    // both specs.
    EXPECT_EQ(error_of([&] { run(pipeline, empty); }), "");

    Model real;
    real.set_objective(Expression::from_var(real.add_var("r", Vtype::Real, std::nullopt)));
    EXPECT_EQ(error_of([&] { run(pipeline, real); }), refused);
  }
  // A quadratic constraint: refused only on the way to an unconstrained model.
  Model quadratic;
  const VarRef x = quadratic.add_var("x", Vtype::Binary, std::nullopt);
  const VarRef y = quadratic.add_var("y", Vtype::Binary, std::nullopt);
  // The product makes the constraint degree 2. The minimization specs set no degree limit, while
  // the unconstrained ones allow at most 1.
  quadratic.constraints().add_constraint(Constraint(x * y, 0.0, Comparator::Le));
  EXPECT_EQ(error_of([&] { run(ToBinaryMinimizationPipeline::create(), quadratic); }), "");
  EXPECT_EQ(error_of([&] { run(ToUnconstrainedBinaryPipeline::create(1.0), quadratic); }), refused);
}

TEST_F(PipelinesTest, AMaximisingSpinModelBecomesAMinimisingBinaryOne) {
  Model model(std::nullopt, Sense::Maximize);
  const VarRef s = model.add_var("s", Vtype::Spin, std::nullopt);
  // The bounds -1 to 2 hold four values, a range of 3, so two binaries are enough to represent
  // `n`.
  const VarRef n = model.add_var("n", Vtype::Integer, LazyBounds{-1.0, 2.0});
  model.set_objective(3.0 * s + 1.0 * n);
  const TransformationOutput out = run(ToBinaryMinimizationPipeline::create(), model);
  EXPECT_EQ(out.model.sense(), Sense::Minimize);
  Keys names;
  for (const VarRef& var : out.model.vars()) {
    EXPECT_EQ(var.vtype(), Vtype::Binary);
    names.push_back(var.name());
  }
  // "b_s" carries the prefix given to the binary-spin pass, and `n` has become its two binaries.
  // No variable of the original types is left.
  EXPECT_EQ(names, (Keys{"b_s", "n_b0", "n_b1"}));
  EXPECT_EQ(test_passes::outline(out.record),
            "P(to-binary-minimization)[A(check-specs) T(change-sense) T(binary-spin) T(integer-to-binary)]");
  // max 3s + n = 5 at s = 1, n = 2; the final model's minimum is -5 and maps back there.
  const Solution every = brute_force::every_assignment(out.model);
  EXPECT_EQ(brute_force::best_feasible(out.model, every), -5.0);
}

// The slack of le-to-eq, as the first seven steps of "constrained-to-unconstrained" leave it.
Bounds slack_bounds(const Model& model) {
  const Pipeline pipeline = ToUnconstrainedBinaryPipeline::create(1.0);
  // Steps 0 to 6 end with le-to-eq-constraints. Stopping there keeps the slack as an integer
  // variable with readable bounds, before integer-to-binary replaces it.
  const std::vector<PipelineStep> first_seven(pipeline.steps().begin(), pipeline.steps().begin() + 7);
  const TransformationOutput out = PassManager::from_steps(first_seven).run(model.deep_clone());
  // Works for models with exactly one constraint: the first key is taken, and the slack is looked
  // up under a name built from that key.
  const std::string key = out.model.constraints().begin()->first;
  return out.model.environment().lookup("slack_" + key).bounds();
}

TEST_F(PipelinesTest, SlacksOfTheTwoInequalityExamples) {
  for (const Comparator comparator : {Comparator::Le, Comparator::Ge}) {
    SCOPED_TRACE(static_cast<int>(comparator));
    Model model;
    const VarRef x = model.add_var("x", Vtype::Binary, std::nullopt);
    const VarRef y = model.add_var("y", Vtype::Binary, std::nullopt);
    model.constraints().add_constraint(Constraint(1.0 * x + 1.0 * y, 1.0, comparator));
    const Bounds slack = slack_bounds(model);
    // Negative zero compares equal to 0.0, so the sign bit is tested separately.
    if (comparator == Comparator::Le) {
      // [-0.0, 1]: the minimum of x + y, then the right-hand side.
      EXPECT_TRUE(std::signbit(slack.lower.value()) && slack.lower.value() == 0.0);
      EXPECT_EQ(slack.upper.value(), 1.0);
    } else {
      // -x - y <= -1: [-2, -1], a negative offset.
      EXPECT_EQ(slack.lower.value(), -2.0);
      EXPECT_EQ(slack.upper.value(), -1.0);
    }
    const TransformationOutput out = run(ToUnconstrainedBinaryPipeline::create(1.0), model);
    EXPECT_EQ(out.model.constraints().size(), 0u);
    Keys names;
    for (const VarRef& var : out.model.vars()) {
      EXPECT_EQ(var.vtype(), Vtype::Binary);
      names.push_back(var.name());
    }
    // The three are x, y and the single binary standing for the slack.
    ASSERT_EQ(names.size(), 3u);  // the slack's range is 1: one binary
    // The slack's offset is its lower bound: 0 for <=, -2 for >=.
    const auto& expanded = std::get<PassEntry::Transform>(out.record.find("integer-to-binary", true).value);
    const auto artifact = tessaro_transform::unerase_artifact<IntegerToBinaryPass>(expanded.artifact);
    // x and y are binary already, so the slack is the one variable that was expanded and has an
    // offset.
    ASSERT_EQ(artifact.offsetmap.size(), 1u);
    // For >= the slack is -2 + b and has to equal -x - y. With x = y = 1 that is -2, so b = 0;
    // with just one of them set it is -1, so b = 1. x = y = 0 would need 0, which no b reaches, so
    // a penalty remains.
    EXPECT_EQ(artifact.offsetmap.begin()->second, comparator == Comparator::Le ? 0 : -2);
    // Objective 0, scaling 1: every minimiser of the penalty maps back to a feasible point.
    const Solution every = brute_force::every_assignment(out.model);
    const Solution evaluated = out.model.evaluate_solution(every);
    const double best = *brute_force::best_feasible(out.model, every);
    std::vector<bool> mask;
    // Keeps every row that ties for the minimum, not just one, because all of them have to map
    // back to feasible points.
    for (const double value : *evaluated.obj_values()) mask.push_back(value == best);
    const Solution back = model.evaluate_solution(out.record.backward(every.filter_by_mask(mask)));
    ASSERT_GT(back.num_rows(), 0u);
    for (const bool feasible : *back.feasible()) EXPECT_TRUE(feasible);
    // x + y <= 1 leaves three points, x + y >= 1 three too.
    std::uint64_t points = 0;
    // Counting rows and summing their counts both give 3, so each feasible point comes from
    // exactly one minimiser. For <=, (0,0) goes with slack 0 and (1,0) and (0,1) with slack 1; no
    // point fits two slack values.
    for (const std::uint64_t count : back.counts()) points += count;
    EXPECT_EQ(back.num_rows(), 3u);
    EXPECT_EQ(points, 3u);
  }
}

// ---- property ----

// A feasible random model: up to four binary, spin or integer variables (integers with lower
// bounds from -2 to 0 and ranges up to 3), an objective of integer coefficients up to quadratic
// terms, and up to two linear constraints of any comparator, which a random point meets.
struct RandomModel {
  Model model;
  // The seed fixes the model, so a failing seed can be run again. The standard leaves the
  // algorithm of `uniform_int_distribution` open, so another standard library may draw other
  // models from the same seeds.
  explicit RandomModel(std::uint32_t seed) {
    std::mt19937 rng(seed);
    // Both ends are included.
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    model.set_sense(pick(0, 1) == 0 ? Sense::Minimize : Sense::Maximize);
    std::vector<VarRef> vars;
    // Holds one value for each entry of `vars`, at the same index. The constraints are later built
    // around this point, which is what guarantees a feasible model.
    std::vector<int> point;
    for (int k = pick(1, 4); k > 0; --k) {
      const std::string name = "v" + std::to_string(vars.size());
      switch (pick(0, 2)) {
        case 0:
          vars.push_back(model.add_var(name, Vtype::Binary, std::nullopt));
          point.push_back(pick(0, 1));
          break;
        case 1:
          vars.push_back(model.add_var(name, Vtype::Spin, std::nullopt));
          // Maps a draw of 0 or 1 to the spin values -1 and 1.
          point.push_back(pick(0, 1) * 2 - 1);
          break;
        default: {
          const int lower = pick(-2, 0);
          // The range is at least 1, so no integer variable is fixed: lower -2 with a draw of 3
          // gives the bounds -2 to 1.
          const int upper = lower + pick(1, 3);
          vars.push_back(model.add_var(name, Vtype::Integer, LazyBounds{double(lower), double(upper)}));
          point.push_back(pick(lower, upper));
        }
      }
    }
    const int n = static_cast<int>(vars.size());
    Expression objective(model.environment());
    objective.add_offset(pick(-3, 3));
    for (int t = pick(1, 4); t > 0; --t) {
      const double coef = pick(-3, 3);
      if (pick(0, 1) == 0) {
        objective += coef * vars[pick(0, n - 1)];
      } else {
        // The two draws may pick the same variable, which gives a square instead of a product of
        // two variables.
        objective += coef * (vars[pick(0, n - 1)] * vars[pick(0, n - 1)]);
      }
    }
    model.set_objective(std::move(objective));
    for (int c = pick(0, 2); c > 0; --c) {
      Expression lhs(model.environment());
      int at_point = 0;
      // Builds the left-hand side and, alongside it, its value at `point` in exact integers.
      // Variables with coefficient 0 are left out.
      for (int k = 0; k < n; ++k) {
        const int coef = pick(-2, 2);
        if (coef == 0) continue;
        lhs += double(coef) * vars[k];
        at_point += coef * point[k];
      }
      // If every coefficient came out as 0 there is nothing to constrain, so the constraint is
      // dropped and the model has fewer than were drawn.
      if (lhs.is_constant()) continue;
      const Comparator comparator = std::array{Comparator::Eq, Comparator::Le, Comparator::Ge}[pick(0, 2)];
      // An equality must hold exactly at the point, so it gets no room; an inequality may be tight
      // or loose by 1.
      const int slack = comparator == Comparator::Eq ? 0 : pick(0, 1);
      // The right-hand side is moved in the direction that keeps the point feasible. With a value
      // of 2 at the point and a slack of 1, <= gets 3 and >= gets 1, while an equality gets 2.
      model.constraints().add_constraint(
          Constraint(std::move(lhs), at_point + (comparator == Comparator::Ge ? -slack : slack), comparator));
    }
  }
};

// The spread of the original objective over every assignment, feasible or not, plus one: a penalty
// weight at least this large makes every infeasible assignment worse than every feasible one.
double scaling_for(const Model& model) {
  // No filter on feasibility here: infeasible assignments may have the best objective, and those
  // are the ones a penalty has to outweigh.
  const Solution evaluated = model.evaluate_solution(brute_force::every_assignment(model));
  const auto [lo, hi] = std::minmax_element(evaluated.obj_values()->begin(), evaluated.obj_values()->end());
  // With integer coefficients, a violated constraint is off by at least 1, and so is its square.
  // For objectives from -4 to 7 this gives 12: under that weight a violating point at -4 scores at
  // least 8, worse than the worst feasible 7. The added 1 also keeps the result positive for a
  // constant objective.
  return *hi - *lo + 1.0;
}

// Brute force of the final model: its best feasible assignments map back through `record` to
// assignments feasible for the original and at its best value, exactly. False when the final
// model has too many assignments to list.
bool minimisers_map_to_optima(const Model& original, const Model& final_model,
                              const tessaro_transpiler::TransformationRecord& record) {
  Solution every;
  try {
    // Allows at most 65536 assignments. A larger model ends in the exception caught below, and the
    // caller then leaves it out of its count instead of failing.
    every = brute_force::every_assignment(final_model, std::size_t{1} << 16);
  } catch (const std::invalid_argument&) {
    return false;
  }
  EXPECT_EQ(final_model.sense(), Sense::Minimize);
  const Solution evaluated = final_model.evaluate_solution(every);
  const std::optional<double> best = brute_force::best_feasible(final_model, every);
  EXPECT_TRUE(best.has_value());
  // EXPECT does not leave the function, so this return prevents reading an empty optional below.
  // The failure is already recorded, and true only says that the model could be listed.
  if (!best) return true;
  std::vector<bool> mask;
  for (std::size_t row = 0; row < every.num_rows(); ++row) {
    // Feasibility is tested as well as the value, because the minimization pipeline leaves
    // constraints in the final model, and an infeasible row may share the best value.
    mask.push_back((*evaluated.feasible())[row] && (*evaluated.obj_values())[row] == *best);
  }
  const Solution back = original.evaluate_solution(record.backward(every.filter_by_mask(mask)));
  const std::optional<double> optimum = brute_force::best_feasible(original);
  // Without this, an empty result would pass the loop below unnoticed.
  EXPECT_GT(back.num_rows(), 0u);
  for (std::size_t row = 0; row < back.num_rows(); ++row) {
    EXPECT_TRUE((*back.feasible())[row]);
    // An exact comparison is possible because the models built here have small integer
    // coefficients. If the original had no feasible assignment, `optimum` would be empty and equal
    // to no value.
    EXPECT_EQ((*back.obj_values())[row], optimum);
  }
  return true;
}

TEST_F(PipelinesTest, AnInvertedBinaryPassesAndStays) {
  // Model::specs never lists inverted binaries, so ~x passes the check; it stays the complement
  // of the binary x, which is sound.
  for (const Pipeline& pipeline : both()) {
    SCOPED_TRACE(pipeline.name());
    Model model(std::nullopt, Sense::Maximize);
    const VarRef x = model.add_var("x", Vtype::Binary, std::nullopt);
    const VarRef y = model.add_var("y", Vtype::Binary, std::nullopt);
    const VarRef not_x = ~x;
    // The objective is 2(1 - x) + y, to be maximised, with its optimum 3 at x = 0, y = 1. The one
    // point the constraint excludes, x = y = 1, reaches only 1, so the penalty scaling of 1.0 used
    // by `both` is enough.
    model.set_objective(2.0 * not_x + 1.0 * y);
    model.constraints().add_constraint(Constraint(1.0 * x + 1.0 * y, 1.0, Comparator::Le));
    const TransformationOutput out = run(pipeline, model);
    // A bias under the id of ~x shows that the final objective still uses the complement itself
    // and has not been rewritten in terms of x.
    EXPECT_NE(out.model.objective().linear(not_x.id()), 0.0);
    EXPECT_EQ(VarRef(out.model.environment(), not_x.id()).vtype(), Vtype::InvertedBinary);
    EXPECT_TRUE(minimisers_map_to_optima(model, out.model, out.record));
  }
}

// Gives a fixed answer whatever the model or context, so the test decides which branch of the
// if-else pass is taken.
class Chooser final : public ConditionPredicate {
 public:
  explicit Chooser(bool answer) : answer_(answer) {}
  bool eval(const Model&, const tessaro_transpiler::PassContext&) const override { return answer_; }

 private:
  bool answer_;
};

TEST_F(PipelinesTest, MinimisersOfTheFinalModelMapBackToOptimaOfTheOriginal) {
  // Counts the models that were really checked: by the unconstrained pipeline, by the minimization
  // pipeline and through the if-else pass, in this order.
  std::size_t checked[3] = {0, 0, 0};
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    const Model original = RandomModel(seed).model;
    // Computed anew for each model, since the weight needed depends on the spread of that model's
    // objective.
    const double scaling = scaling_for(original);
    const Pipeline unconstrained = ToUnconstrainedBinaryPipeline::create(scaling);
    const Pipeline minimization = ToBinaryMinimizationPipeline::create();
    {
      const TransformationOutput out = run(unconstrained, original);
      EXPECT_EQ(out.model.constraints().size(), 0u);
      // The returned bool adds 1 for a model that was listed and 0 for one that was too large.
      checked[0] += minimisers_map_to_optima(original, out.model, out.record);
    }
    {
      const TransformationOutput out = run(minimization, original);
      checked[1] += minimisers_map_to_optima(original, out.model, out.record);
    }
    {
      // Even seeds take the then branch with the unconstrained pipeline, odd seeds the else branch
      // with the minimization one, so both are exercised over the run.
      const bool answer = seed % 2 == 0;
      const IfElsePass choice(std::make_shared<const Chooser>(answer), {PipelineStep::from(unconstrained)},
                              {PipelineStep::from(minimization)}, "choice");
      // The if-else step requires what either pipeline requires, though each provides it itself.
      const TransformationOutput out = PassManager::from_steps({tessaro_transform::into_step(MaxBiasAnalysis()),
                                                                tessaro_transform::into_step(MinValueForConstraintAnalysis()),
                                                                tessaro_transform::into_step(choice)})
                                           .run(original.deep_clone());
      // An ASSERT, because entry 2 is read right after: the two analyses come first, then the
      // if-else step.
      ASSERT_EQ(out.record.entries.size(), 3u);
      const auto& entry = std::get<PassEntry::ControlFlow>(out.record.entries[2].value);
      EXPECT_EQ(entry.name, answer ? "choice-then" : "choice-else");
      // The record passed on is the one of the branch taken, nested in the control-flow entry. The
      // two entries before it are analyses, so the branch holds all the steps that have to be
      // undone.
      checked[2] += minimisers_map_to_optima(original, out.model, entry.record);
    }
  }
  // Most models are small enough to list.
  for (const std::size_t count : checked) EXPECT_GT(count, 200u);
}

}  // namespace
