// The brute-force reference itself, on a model small enough to solve by hand.
#include <gtest/gtest.h>

#include <stdexcept>

#include "brute_force.hpp"
#include "core/ops/arithmetic.hpp"

namespace {

using namespace tessaro_core;

TEST(BruteForce, EveryAssignmentAndTheBestFeasible) {
  Model model;
  const VarRef b = model.add_var("b", Vtype::Binary, std::nullopt);
  const VarRef s = model.add_var("s", Vtype::Spin, std::nullopt);
  const VarRef i = model.add_var("i", Vtype::Integer, tessaro_types::LazyBounds{-1.0, 1.0});
  const VarRef nb = ~b;
  // min 3b - 2s + i + 2(1 - b) subject to b + i >= 1: b = 1, s = 1, i = 0 gives 1, and so does
  // b = 0, s = 1, i = 1.
  model.set_objective(3.0 * b - 2.0 * s + i + 2.0 * nb);
  model.constraints().add_constraint(Constraint(b + i, 1.0, Comparator::Ge, "c"));
  const auto solution = brute_force::every_assignment(model);
  EXPECT_EQ(solution.num_rows(), 12u);
  EXPECT_EQ(solution.variable_names(), (std::vector<std::string>{"b", "s", "i"}));
  EXPECT_EQ(solution.index(0, "i"), -1.0);
  EXPECT_EQ(solution.index(11, "b"), 1.0);
  EXPECT_EQ(brute_force::best_feasible(model), 1.0);
  model.constraints().add_constraint(Constraint(b + i, 3.0, Comparator::Ge, "none"));
  EXPECT_EQ(brute_force::best_feasible(model), std::nullopt);
  model.add_var("r", Vtype::Real, std::nullopt);
  EXPECT_THROW(brute_force::every_assignment(model), std::invalid_argument);
}

}  // namespace
