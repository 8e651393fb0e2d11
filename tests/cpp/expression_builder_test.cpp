// The bulk expression builder against the same additions made one at a time on an expression.
#include "core/ops/expression_builder.hpp"
#include "core/ops/products.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "error_of.hpp"
#include "expression_bits.hpp"

namespace {

using tessaro_core::ArcEnv;
using tessaro_core::Expression;
using tessaro_core::VarId;
using tessaro_core::ops::ExpressionBuilder;
using tessaro_core::ops::PieceSink;

// Five of the nine draws go to special values, the other four to a plain bias from [-1, 1). Case 4
// gives whole numbers from -2 to 2, so that biases on one id can cancel exactly, as 2 and -2 do.
double random_bias(std::mt19937_64& rng) {
  switch (rng() % 9) {
    case 0: return 0.0;
    case 1: return -0.0;
    case 2: return 1e-300;  // products of two of these underflow to zero
    case 3: return std::numeric_limits<double>::quiet_NaN();
    case 4: return static_cast<double>(static_cast<int>(rng() % 5) - 2);
    default: return std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
  }
}

// An expression made from stores directly, so that zero entries and present empty stores occur.
Expression random_stores(std::mt19937_64& rng, const ArcEnv& env) {
  tessaro_core::term::Linear linear;
  for (int k = 0, n = static_cast<int>(rng() % 4); k < n; ++k) linear.slot(static_cast<VarId>(rng() % 12)) = random_bias(rng);
  std::optional<tessaro_core::term::Quadratic> quadratic;
  if (rng() % 2) {
    quadratic.emplace();
    for (int k = 0, n = static_cast<int>(rng() % 4); k < n; ++k) {
      quadratic->slot(static_cast<VarId>(rng() % 12), static_cast<VarId>(rng() % 12)) = random_bias(rng);
    }
  }
  std::optional<tessaro_core::term::HigherOrder> higher;
  if (rng() % 3 == 0) {
    higher.emplace();
    const VarId ids[3] = {static_cast<VarId>(rng() % 4), static_cast<VarId>(rng() % 4), 2};
    // The store is made before this draw, so about half of the higher-order stores made here are
    // present but empty.
    if (rng() % 2) higher->slot(ids) = random_bias(rng);
  }
  Expression e(env, random_bias(rng), std::move(linear), std::move(quadratic), std::move(higher));
  e.settle();
  return e;
}

// Each seed feeds the same random pieces to both sides, one at a time into reference and in bulk
// into the builder. Comparing the dumps compares bits: a -0.0 that became 0.0 shows, and equal
// NaNs pass, where == on doubles would get both wrong.
TEST(ExpressionBuilder, GivesTheExpressionOfAddingEachPieceAndExpressionInTurn) {
  for (std::uint64_t seed = 0; seed < 400; ++seed) {
    std::mt19937_64 rng(seed);
    ArcEnv env;
    Expression reference(env);
    PieceSink sink(reference);
    ExpressionBuilder builder(env);
    // Seeds 0 to 299 take at most 29 steps, the last hundred up to 2999.
    const int steps = static_cast<int>(rng() % (seed < 300 ? 30 : 3000));
    // The long runs also take ids of three bytes, among many repeats of a few small ones.
    const auto id = [&] { return static_cast<VarId>(seed >= 300 && rng() % 2 ? rng() % 70000 : rng() % 12); };
    for (int step = 0; step < steps; ++step) {
      const VarId i = id();
      const VarId j = id();
      const double bias = random_bias(rng);
      switch (rng() % 6) {
        case 0:
          sink.constant(bias);
          builder.constant(bias);
          break;
        case 1:
        case 2: {
          sink.add(std::span<const VarId>(&i, 1), bias);
          builder.linear(i, bias);
          break;
        }
        case 3: {
          sink.quadratic(i, j, bias);
          builder.quadratic(i, j, bias);
          break;
        }
        case 4: {
          // Ids may repeat within a term: for i below 3 the third id is i itself, so i = 1 and j =
          // 7 give {1, 7, 1}.
          const std::vector<VarId> ids = {i, j, i % 3};
          sink.add(ids, bias);
          builder.higher_order(ids, bias);
          break;
        }
        default: {
          // Drawn once and handed to both sides, because a second call would draw other terms.
          const Expression terms = random_stores(rng, env);
          reference.add_terms(terms);
          builder.add_terms(terms);
          break;
        }
      }
    }
    ASSERT_EQ(dump(builder.build()), dump(reference)) << "seed " << seed;
    // The builder starts again empty.
    EXPECT_EQ(dump(builder.build()), dump(Expression(env)));
  }
}

TEST(ExpressionBuilder, RefusesAnExpressionOfAnotherEnvironmentAndChangesNothing) {
  ArcEnv env;
  ExpressionBuilder builder(env);
  // This piece goes in before the refused one, so that a builder emptied by the refusal would lose
  // 3:2, and one that took the constant before its check would show an offset of 1.
  builder.linear(3, 2.0);
  EXPECT_EQ(error_of([&] { builder.add_terms(Expression::from_number(1.0)); }), "different environments encountered");
  Expression expected(env);
  expected.add_linear(3, 2.0);
  EXPECT_EQ(dump(builder.build()), dump(expected));
}

}  // namespace
