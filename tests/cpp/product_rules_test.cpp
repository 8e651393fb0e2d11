#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/ops/products.hpp"
#include "error_of.hpp"

namespace {

using namespace tessaro_core;
using tessaro_core::ops::PairProduct;
using tessaro_core::ops::ProductRules;

// "constant", "zero", the one id or the two ids of a product, or the error's text.
std::string outcome(const ArcEnv& env, VarId p, VarId q, bool table) {
  const auto guard = env.read();
  const std::vector<const Variable*> by_id = table ? ops::records_by_id(*guard) : std::vector<const Variable*>();
  const ProductRules rules(*guard, by_id);
  std::string text;
  const std::string error = error_of([&] {
    const PairProduct pair = rules.pair(p, q);
    if (pair.zero) text = "zero";
    for (VarId id : pair.factors()) text += (text.empty() ? "" : " ") + std::to_string(id);
    if (text.empty()) text = "constant";
  });
  return error.empty() ? text : error;
}

struct Case {
  VarId p, q;
  std::string expected;
};

void expect_outcomes(const ArcEnv& env, const std::vector<Case>& cases) {
  for (bool table : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.p) + " * " + std::to_string(c.q) + (table ? " with the table" : ""));
      EXPECT_EQ(outcome(env, c.p, c.q, table), c.expected);
    }
  }
}

// The rule of each pair, with and without the table of records, in a plain environment, one with a
// partner and one with a gap: the pairs of distinct variables skip the records only where no
// partner and no missing id can change them.
TEST(ProductRules, PairFollowsTheRuleInEveryEnvironmentState) {
  ArcEnv env;
  const VarRef b = env.insert("b", Vtype::Binary, std::nullopt);  // 0
  env.insert("s", Vtype::Spin, std::nullopt);                     // 1
  env.insert("n", Vtype::Integer, std::nullopt);                  // 2
  const VarRef c = env.insert("c", Vtype::Binary, std::nullopt);  // 3
  expect_outcomes(env, {{0, 3, "0 3"},
                        {3, 0, "3 0"},
                        {0, 0, "0"},
                        {1, 1, "constant"},
                        {2, 2, "2 2"},
                        {1, 4, "variable does not exist: 4"}});
  ASSERT_EQ(env.insert_inverted(b).id(), 4u);
  env.remove(c);
  expect_outcomes(env, {{0, 4, "zero"},
                        {4, 0, "zero"},
                        {4, 4, "4"},
                        {1, 4, "1 4"},
                        {1, 2, "1 2"},
                        {2, 3, "variable does not exist: 3"},
                        {3, 2, "variable does not exist: 3"}});
  ArcEnv gapped;
  gapped.insert("x", Vtype::Real, std::nullopt);
  gapped.remove(gapped.insert("y", Vtype::Real, std::nullopt));
  gapped.insert("z", Vtype::Real, std::nullopt);
  expect_outcomes(gapped, {{0, 2, "0 2"}, {0, 1, "variable does not exist: 1"}});
}

}  // namespace
