/*
 * Draws random solutions from an environment or a model and checks what comes back: columns, rows,
 * counts, sense and objective values. Equal seeds must give equal solutions, and equal rows are
 * merged with their counts added up. Bounds that cannot be sampled must fail with a fixed text.
 * Given a model, the draw takes its sense and evaluates its objective.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/ops/arithmetic.hpp"
#include "error/error.hpp"
#include "error_of.hpp"

namespace {

using namespace tessaro_core;
using namespace tessaro_core::solution;
using tessaro_error::TessaroError;


TEST(RandomSolution, SeededDrawsRepeatAndMerge) {
  ArcEnv env;
  VarRef b = env.insert("b", Vtype::Binary, std::nullopt);
  // The operator adds the inverted partner to the environment, yet the names expected below show
  // that it gets no column of its own.
  ~b;
  env.insert("s", Vtype::Spin, std::nullopt);
  env.insert("i", Vtype::Integer, LazyBounds{-3.0, 3.0});
  env.insert("r", Vtype::Real, LazyBounds{-1.0, 1.0});
  Solution first = Solution::from_random(50, 42, env);
  Solution second = Solution::from_random(50, 42, env);
  // Two runs need not take the same time, so the timings are cleared before the solutions are
  // compared.
  first.set_timing(std::nullopt);
  second.set_timing(std::nullopt);
  EXPECT_TRUE(first == second);
  EXPECT_EQ(first.variable_names(), (std::vector<std::string>{"b", "s", "i", "r"}));
  EXPECT_EQ(first.num_samples(), 50u);
  EXPECT_EQ(first.sense(), Sense::Minimize);

  ArcEnv one;
  one.insert("x", Vtype::Binary, std::nullopt);
  Solution folded = Solution::from_random(1000, 7, one, Sense::Maximize);
  // One binary variable allows two different rows, so 1000 samples fold into at most two, while
  // num_samples still adds up to 1000.
  EXPECT_LE(folded.num_rows(), 2u);
  EXPECT_EQ(folded.num_samples(), 1000u);
  EXPECT_EQ(folded.sense(), Sense::Maximize);

  Solution none = Solution::from_random(0, 1, env);
  EXPECT_EQ(none.num_columns(), 4u);
  EXPECT_EQ(none.num_rows(), 0u);
  EXPECT_TRUE(none.counts().empty());

  ArcEnv empty;
  Solution columnless = Solution::from_random(3, 1, empty);
  // Rows without columns are not merged: three samples stay three rows of count 1.
  EXPECT_EQ(columnless.counts(), (std::vector<std::uint64_t>{1, 1, 1}));
  // Without a seed the values differ from run to run, so only the number of samples can be
  // checked.
  Solution unseeded = Solution::from_random(5, std::nullopt, one);
  EXPECT_EQ(unseeded.num_samples(), 5u);
}

TEST(RandomSolution, TextsAndSaturation) {
  const std::string failed = "random sampling failed due to: ";
  struct Case {
    Vtype vtype;
    std::optional<LazyBounds> bounds;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Vtype::Real, std::nullopt, failed + "Non-finite range in uniform distribution"},
      {Vtype::Integer, LazyBounds{5.0, 3.0}, failed + "low > high (or equal if exclusive) in uniform distribution"},
      {Vtype::Integer, LazyBounds{0.0, 1e19}, failed + "unexpected bounds."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ArcEnv env;
    env.insert("v", c.vtype, c.bounds);
    EXPECT_EQ(error_of([&] { Solution::from_random(1, 1, env); }), c.error);
  }

  ArcEnv top;
  // The lower bound is 2^63 - 1024, the largest double below 2^63. Draws in the upper half of the
  // remaining range round up to 2^63, which no int64 holds.
  top.insert("i", Vtype::Integer, LazyBounds{9223372036854774784.0, std::nullopt});
  Solution s = Solution::from_random(20, 3, top);
  for (const Assignment& a : s.columns().begin()->second.as_assignments()) {
    EXPECT_GE(a.integer, 9223372036854774784);  // 2^63 stored as a double reads back saturated
  }
}

TEST(RandomSolution, ModelSourceIsEvaluated) {
  Model m("m", Sense::Maximize);
  VarRef x = m.add_var("x", Vtype::Binary, std::nullopt);
  m.set_objective(3.0 * x);
  Solution s = Solution::from_random(100, 11, m);
  EXPECT_EQ(s.sense(), Sense::Maximize);
  ASSERT_TRUE(s.obj_values().has_value());
  for (std::size_t row = 0; row < s.num_rows(); ++row) {
    // The factor 3 times 0 or 1 is exact in a double, so equality needs no tolerance.
    EXPECT_EQ((*s.obj_values())[row], 3.0 * s.index(row, std::size_t{0}));
  }
  Model empty("e", Sense::Minimize);
  EXPECT_EQ(Solution::from_random(4, 1, empty).counts().size(), 4u);
}

}  // namespace
