// Property: a run of binary-spin (either target) or reduce-inverted-binary keeps every solution's
// meaning. Every assignment of the transformed model, mapped back through the run's record, has the
// original model's objective value and feasibility that the transformed model gives it, exactly;
// and the best feasible value equals a brute force of the original.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "brute_force.hpp"
#include "core/ops/arithmetic.hpp"
#include "transform/register.hpp"
#include "transform/transformation/binary_spin/pass.hpp"
#include "transform/transformation/reduce_inverted_bin/pass.hpp"
#include "transpiler/manager.hpp"

namespace {

using namespace tessaro_core;
using tessaro_core::solution::Solution;
using tessaro_transform::into_step;
using tessaro_transform::transformation::binary_spin::BinarySpinPass;
using tessaro_transform::transformation::reduce_inverted_bin::ReduceInvertedBinaryPass;
using tessaro_transpiler::PipelineStep;

// Up to ten columns (binaries, some with their inverted partner, spins, integers in [-1, 1]),
// integer coefficients in [-4, 4] up to cubic terms, and a constraint of each comparator.
Model random_model(std::uint32_t seed) {
  std::mt19937 rng(seed);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Model model(std::nullopt, pick(0, 1) == 0 ? Sense::Minimize : Sense::Maximize);
  std::vector<VarRef> vars;
  const int n = pick(1, 7);
  for (int k = 0; k < n; ++k) {
    const std::string name = "v" + std::to_string(k);
    switch (pick(0, 3)) {
      case 0:
      case 1: {
        const VarRef b = model.add_var(name, Vtype::Binary, std::nullopt);
        vars.push_back(b);
        if (pick(0, 1) == 1) vars.push_back(~b);
        break;
      }
      case 2: vars.push_back(model.add_var(name, Vtype::Spin, std::nullopt)); break;
      default: vars.push_back(model.add_var(name, Vtype::Integer, tessaro_types::LazyBounds{-1.0, 1.0})); break;
    }
  }
  const auto any = [&] { return vars[pick(0, static_cast<int>(vars.size()) - 1)]; };
  const auto expression = [&] {
    Expression e(model.environment());
    e.add_offset(pick(-4, 4));
    for (int t = pick(1, 6); t > 0; --t) {
      const double coef = pick(-4, 4);
      switch (pick(0, 2)) {
        case 0: e += coef * any(); break;
        case 1: e += coef * (any() * any()); break;
        default: e += coef * (any() * any() * any()); break;
      }
    }
    return e;
  };
  model.set_objective(expression());
  for (const Comparator comparator : {Comparator::Eq, Comparator::Le, Comparator::Ge}) {
    model.constraints().add_constraint(Constraint(expression(), pick(-3, 3), comparator));
  }
  return model;
}

void check_run(const Model& original, const PipelineStep& step) {
  const tessaro_transpiler::TransformationOutput out =
      tessaro_transpiler::PassManager().add_step(step).run(original.deep_clone());
  const Solution every = brute_force::every_assignment(out.model);
  const Solution transformed = out.model.evaluate_solution(every);
  const Solution back = original.evaluate_solution(out.record.backward(every));
  ASSERT_EQ(back.num_rows(), transformed.num_rows());
  EXPECT_EQ(*back.obj_values(), *transformed.obj_values());
  EXPECT_EQ(*back.feasible(), *transformed.feasible());
  EXPECT_EQ(brute_force::best_feasible(out.model, every), brute_force::best_feasible(original));
}

TEST(BinarySpinProperty, RunsKeepTheMeaningOfEverySolution) {
  tessaro_transform::register_backward();
  std::vector<PipelineStep> steps;
  for (const Vtype target : {Vtype::Binary, Vtype::Spin}) steps.push_back(into_step(BinarySpinPass(target)));
  steps.push_back(into_step(ReduceInvertedBinaryPass()));
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    const Model original = random_model(seed);
    for (const PipelineStep& step : steps) {
      SCOPED_TRACE(step.display());
      check_run(original, step);
    }
  }
}

}  // namespace
