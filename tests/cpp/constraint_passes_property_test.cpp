// Properties of the integer-to-binary, constraint-form and equality-penalty passes on small random
// models, each run through the pass manager and replayed through its record's backward, against a
// brute force over every assignment:
//
// - integer-to-binary (ranges 0 to 6, negative lower bounds): every binary assignment maps back to
//   integers whose objective value and feasibility in the original are those of the transformed
//   model, and the mapped values of each integer are exactly its lower to its upper bound;
// - ge-to-le, min-value and le-to-eq (then also integer-to-binary, as the unconstrained pipeline
//   runs them): the feasible assignments of the transformed model, slacks enumerated, map back to
//   exactly the feasible assignments of the original, with their objective values;
// - the equality penalty with a scaling above the objective's range: the new objective is the old
//   one plus w·Σ(lhs - rhs)² at every assignment on Minimize models and minus it on Maximize
//   ones, and its best assignments in the model's sense are feasible and optimal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "brute_force.hpp"
#include "error/error.hpp"
#include "core/ops/arithmetic.hpp"
#include "transform/analysis/max_bias.hpp"
#include "transform/analysis/min_val_in_constr.hpp"
#include "transform/register.hpp"
#include "transform/transformation/eq_constr_to_quad_pen/pass.hpp"
#include "transform/transformation/ge_to_le/pass.hpp"
#include "transform/transformation/integer_to_binary/pass.hpp"
#include "transform/transformation/le_to_eq/pass.hpp"
#include "transpiler/manager.hpp"

namespace {

using namespace tessaro_core;
using tessaro_core::solution::Solution;
using tessaro_transform::into_step;
using tessaro_transform::analysis::MaxBiasAnalysis;
using tessaro_transform::analysis::MinValueForConstraintAnalysis;
using tessaro_transform::transformation::eq_constr_to_quad_pen::EqualityConstraintsToQuadraticPenaltyPass;
using tessaro_transform::transformation::ge_to_le::GeToLeConstraintsPass;
using tessaro_transform::transformation::integer_to_binary::IntegerToBinaryPass;
using tessaro_transform::transformation::le_to_eq::LeToEqConstraintsPass;
using tessaro_transpiler::PassManager;
using tessaro_transpiler::TransformationOutput;

struct Shape {
  bool integers_wide;      // integers over ranges 0 to 6 with lower bounds from -4
  bool quadratic;          // objective with products
  std::vector<Comparator> comparators;
};

// Up to four variables (binaries, spins, integers), integer coefficients in [-3, 3], linear
// constraints of the given comparators.
Model random_model(std::mt19937& rng, const Shape& shape) {
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Model model(std::nullopt, pick(0, 1) == 0 ? Sense::Minimize : Sense::Maximize);
  std::vector<VarRef> vars;
  const int n = pick(1, 4);
  for (int k = 0; k < n; ++k) {
    const std::string name = "v" + std::to_string(k);
    switch (pick(0, 2)) {
      case 0: vars.push_back(model.add_var(name, Vtype::Binary, std::nullopt)); break;
      case 1: vars.push_back(model.add_var(name, Vtype::Spin, std::nullopt)); break;
      default: {
        const int lower = shape.integers_wide ? pick(-4, 2) : pick(-1, 0);
        const int range = shape.integers_wide ? pick(0, 6) : pick(0, 2);
        vars.push_back(model.add_var(name, Vtype::Integer, tessaro_types::LazyBounds{double(lower), double(lower + range)}));
      }
    }
  }
  const auto any = [&] { return vars[pick(0, static_cast<int>(vars.size()) - 1)]; };
  Expression objective(model.environment());
  objective.add_offset(pick(-3, 3));
  for (int t = pick(1, 5); t > 0; --t) {
    const double coef = pick(-3, 3);
    if (shape.quadratic && pick(0, 1) == 1) {
      objective += coef * (any() * any());
    } else {
      objective += coef * any();
    }
  }
  model.set_objective(objective);
  for (const Comparator comparator : shape.comparators) {
    Expression lhs(model.environment());
    for (int t = pick(1, 3); t > 0; --t) lhs += static_cast<double>(pick(-3, 3)) * any();
    model.constraints().add_constraint(Constraint(lhs, pick(-3, 3), comparator));
  }
  return model;
}

TransformationOutput run(const Model& original, const std::vector<tessaro_transpiler::PipelineStep>& steps) {
  PassManager manager;
  for (const auto& step : steps) manager = std::move(manager).add_step(step);
  return manager.run(original.deep_clone());
}

TEST(ConstraintPassesProperty, IntegerToBinaryMapsEveryAssignmentBack) {
  tessaro_transform::register_backward();
  std::mt19937 rng(20261212);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    const Model original =
        random_model(rng, Shape{true, true, {Comparator::Eq, Comparator::Le, Comparator::Ge}});
    const TransformationOutput out = run(original, {into_step(IntegerToBinaryPass())});
    for (const VarRef& v : out.model.environment().vars()) EXPECT_NE(v.vtype(), Vtype::Integer);
    const Solution every = brute_force::every_assignment(out.model);
    const Solution transformed = out.model.evaluate_solution(every);
    // The values each integer takes over all rows.
    std::map<std::string, std::set<double>> seen;
    for (std::size_t row = 0; row < every.num_rows(); ++row) {
      const Solution back = original.evaluate_solution(out.record.backward(every.extract(row)));
      ASSERT_EQ(back.num_rows(), 1u);
      EXPECT_EQ((*back.obj_values())[0], (*transformed.obj_values())[row]);
      EXPECT_EQ((*back.feasible())[0], (*transformed.feasible())[row]);
      for (const auto& [name, column] : back.columns()) seen[name].insert(column[0]);
    }
    for (const VarRef& v : original.environment().vars()) {
      if (v.vtype() != Vtype::Integer) continue;
      std::set<double> expected;
      for (double k = v.bounds().lower.value(); k <= v.bounds().upper.value(); ++k) expected.insert(k);
      EXPECT_EQ(seen[v.name()], expected) << v.name();
    }
    EXPECT_EQ(brute_force::best_feasible(out.model, every), brute_force::best_feasible(original));
  }
}

// The feasible rows of the model's evaluation of `solution`.
Solution feasible_rows(const Model& model, const Solution& solution) {
  const Solution evaluated = model.evaluate_solution(solution);
  return evaluated.filter_by_mask(*evaluated.feasible());
}

TEST(ConstraintPassesProperty, SlacksKeepExactlyTheFeasibleAssignments) {
  tessaro_transform::register_backward();
  std::mt19937 rng(33);
  const std::vector<std::vector<tessaro_transpiler::PipelineStep>> pipelines = {
      {into_step(GeToLeConstraintsPass()), into_step(MinValueForConstraintAnalysis()),
       into_step(LeToEqConstraintsPass())},
      {into_step(GeToLeConstraintsPass()), into_step(MinValueForConstraintAnalysis()),
       into_step(LeToEqConstraintsPass()), into_step(IntegerToBinaryPass())},
  };
  int checked = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<Comparator> comparators;
    for (int k = std::uniform_int_distribution<int>(1, 3)(rng); k > 0; --k) {
      comparators.push_back(static_cast<Comparator>(std::uniform_int_distribution<int>(0, 2)(rng)));
    }
    const Model original = random_model(rng, Shape{false, true, comparators});
    const Solution every_original = brute_force::every_assignment(original);
    const Solution feasible_original = feasible_rows(original, every_original);
    for (std::size_t p = 0; p < pipelines.size(); ++p) {
      SCOPED_TRACE(p);
      std::optional<TransformationOutput> ran;
      try {
        ran.emplace(run(original, pipelines[p]));
      } catch (const tessaro_error::TessaroError& error) {
        // A slack whose lower bound is above its upper one marks a constraint no point meets;
        // integer-to-binary refuses it.
        EXPECT_EQ(error.kind(), tessaro_error::ErrorKind::InvalidBounds) << error.plain_text();
        EXPECT_EQ(feasible_original.num_rows(), 0u);
        continue;
      }
      const TransformationOutput& out = *ran;
      for (const auto& [key, constraint] : out.model.constraints()) EXPECT_NE(constraint.comparator(), Comparator::Le);
      Solution every;
      try {
        every = brute_force::every_assignment(out.model, std::size_t{1} << 14);
      } catch (const std::invalid_argument&) {
        continue;  // too many slack values to enumerate
      }
      ++checked;
      const Solution feasible = feasible_rows(out.model, every);
      EXPECT_EQ(brute_force::best_feasible(out.model, every), brute_force::best_feasible(original));
      // Mapped back, the feasible rows are the original's feasible rows, each once (a slack's value
      // follows from its equality), with the same objective values.
      const Solution back = original.evaluate_solution(out.record.backward(feasible));
      ASSERT_EQ(back.num_rows(), feasible_original.num_rows());
      for (bool f : *back.feasible()) EXPECT_TRUE(f);
      std::multiset<double> values(back.obj_values()->begin(), back.obj_values()->end());
      std::multiset<double> expected(feasible_original.obj_values()->begin(), feasible_original.obj_values()->end());
      EXPECT_EQ(values, expected);
    }
  }
  EXPECT_GT(checked, 300);
}

TEST(ConstraintPassesProperty, PenaltyAddsTheSquaredViolations) {
  tessaro_transform::register_backward();
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<Comparator> equalities(std::uniform_int_distribution<int>(0, 2)(rng), Comparator::Eq);
    const Model original = random_model(rng, Shape{false, true, equalities});
    const Solution every = brute_force::every_assignment(original);
    const Solution evaluated = original.evaluate_solution(every);
    const std::vector<double>& old_values = *evaluated.obj_values();
    const auto [low, high] = std::minmax_element(old_values.begin(), old_values.end());
    const double max_bias = MaxBiasAnalysis().run(original, tessaro_transpiler::PassContext(tessaro_transpiler::AnalysisManager()));
    const double scaling = (*high - *low + 1.0) / (max_bias == 0.0 ? 1.0 : max_bias);
    const double weight = (max_bias == 0.0 ? 1.0 : max_bias) * scaling;
    const TransformationOutput out =
        run(original, {into_step(MaxBiasAnalysis()), into_step(EqualityConstraintsToQuadraticPenaltyPass(scaling))});
    EXPECT_TRUE(out.model.constraints().empty());
    EXPECT_EQ(out.record.backward(every), every);
    const std::vector<double> new_values = *out.model.evaluate_solution(every).obj_values();
    // Each constraint's lhs - rhs at every row.
    std::vector<double> penalty(every.num_rows(), 0.0);
    for (const auto& [key, constraint] : original.constraints()) {
      Model side(std::nullopt, Sense::Minimize, original.environment());
      side.set_objective(constraint.lhs() - constraint.rhs());
      const std::vector<double> values = *side.evaluate_solution(every).obj_values();
      for (std::size_t row = 0; row < values.size(); ++row) penalty[row] += values[row] * values[row];
    }
    const double sign = original.sense() == Sense::Minimize ? 1.0 : -1.0;
    for (std::size_t row = 0; row < every.num_rows(); ++row) {
      EXPECT_NEAR(new_values[row], old_values[row] + sign * weight * penalty[row],
                  1e-9 * (1.0 + std::fabs(new_values[row])));
    }
    const std::optional<double> best = brute_force::best_feasible(original);
    if (!best) continue;
    // The best value in the model's sense, and every assignment that reaches it feasible.
    const double top =
        *std::min_element(new_values.begin(), new_values.end(), [&](double a, double b) { return sign * a < sign * b; });
    EXPECT_NEAR(top, *best, 1e-9 * (1.0 + std::fabs(*best)));
    for (std::size_t row = 0; row < every.num_rows(); ++row) {
      if (std::fabs(new_values[row] - top) <= 1e-9 * (1.0 + std::fabs(top))) {
        EXPECT_TRUE((*evaluated.feasible())[row]) << row;
      }
    }
  }
}

}  // namespace
