// The equality-penalty pass: the penalty it adds, its weight, and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "pass_support.hpp"
#include "transform/analysis/max_bias.hpp"
#include "transform/transformation/eq_constr_to_quad_pen/pass.hpp"

namespace {

using tessaro_core::Constraint;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::VarRef;
using tessaro_transform::analysis::MaxBiasAnalysis;
using tessaro_transform::transformation::eq_constr_to_quad_pen::EqualityConstraintsToQuadraticPenaltyPass;
using tessaro_transpiler::AnalysisManager;
using tessaro_transpiler::PassContext;
using tessaro_types::Comparator;
using tessaro_types::Sense;
using tessaro_types::Vtype;

using pass_support::kContext;

AnalysisManager with_max_bias(double value) {
  AnalysisManager cache;
  cache.insert(std::string(MaxBiasAnalysis::kKey), value);
  return cache;
}

void penalise(Model& model, double max_bias, double scaling) {
  const AnalysisManager cache = with_max_bias(max_bias);
  EqualityConstraintsToQuadraticPenaltyPass(scaling).forward(model, PassContext(cache));
}

// Binaries x and y, objective 3x, x + y == 1.
struct OneEquality {
  Model model;
  VarRef x = model.add_var("x", Vtype::Binary, std::nullopt);
  VarRef y = model.add_var("y", Vtype::Binary, std::nullopt);
  explicit OneEquality(Sense sense = Sense::Minimize) {
    model.set_sense(sense);
    model.set_objective(3.0 * x);
    model.constraints().add_constraint(Constraint(x + y, 1.0, Comparator::Eq), "c0");
  }
};

TEST(EqualityPenalty, MovesEqualitiesIntoTheObjective) {
  const EqualityConstraintsToQuadraticPenaltyPass pass(2.0);
  EXPECT_EQ(pass.penalty_scaling(), 2.0);
  ASSERT_EQ(pass.requires_().size(), 1u);
  EXPECT_EQ(pass.requires_()[0], "tessaro::max-bias");
  // The penalty works against a violation in the model's sense: 3x + 6(x + y - 1)^2 =
  // -3x - 6y + 12xy + 6 when minimising, 3x - 6(x + y - 1)^2 = 9x + 6y - 12xy - 6 when maximising.
  OneEquality min(Sense::Minimize);
  penalise(min.model, 3.0, 2.0);
  EXPECT_TRUE(min.model.objective().equal_contents(-3.0 * min.x - 6.0 * min.y + 12.0 * (min.x * min.y) + 6.0));
  EXPECT_TRUE(min.model.constraints().empty());
  OneEquality max(Sense::Maximize);
  penalise(max.model, 3.0, 2.0);
  EXPECT_TRUE(max.model.objective().equal_contents(9.0 * max.x + 6.0 * max.y - 12.0 * (max.x * max.y) - 6.0));
  EXPECT_TRUE(max.model.constraints().empty());
  EXPECT_EQ(max.model.sense(), Sense::Maximize);
  // Max-bias 0 (and -0): the weight is the scaling.
  for (const double zero : {0.0, -0.0}) {
    OneEquality m;
    m.model.set_objective(Expression(m.model.environment()));
    penalise(m.model, zero, 2.0);
    EXPECT_TRUE(m.model.objective().equal_contents(-2.0 * m.x - 2.0 * m.y + 4.0 * (m.x * m.y) + 2.0));
  }
  // A spin squares to 1: 1.5 (x + s)^2 = 1.5 (x + 2xs + 1).
  Model spin;
  const VarRef x = spin.add_var("x", Vtype::Binary, std::nullopt);
  const VarRef s = spin.add_var("s", Vtype::Spin, std::nullopt);
  spin.constraints().add_constraint(Constraint(x + s, 0.0, Comparator::Eq), "c0");
  penalise(spin, 0.0, 1.5);
  EXPECT_TRUE(spin.objective().equal_contents(1.5 * x + 3.0 * (x * s) + 1.5));
}

TEST(EqualityPenalty, Failures) {
  // Without the max-bias result, even without constraints.
  const std::string missing = "compilation error: missing analysis pass 'tessaro::max-bias'";
  Model empty;
  EXPECT_EQ(error_of([&] { EqualityConstraintsToQuadraticPenaltyPass(1.0).forward(empty, kContext); }), missing);
  OneEquality m;
  EXPECT_EQ(error_of([&] { EqualityConstraintsToQuadraticPenaltyPass(1.0).forward(m.model, kContext); }), missing);
  EXPECT_EQ(m.model.constraints().size(), 1u);
  // A model without constraints is left as it is.
  Model plain;
  const VarRef z = plain.add_var("z", Vtype::Binary, std::nullopt);
  plain.set_objective(2.0 * z);
  penalise(plain, 2.0, 10.0);
  EXPECT_TRUE(plain.objective().equal_contents(2.0 * z));

  // [c0: x == 1, c1: x + y <= 1, c2: y == 0]: c0 moved, c1 fails, c2 untouched.
  Model mixed;
  const VarRef x = mixed.add_var("x", Vtype::Binary, std::nullopt);
  const VarRef y = mixed.add_var("y", Vtype::Binary, std::nullopt);
  mixed.constraints().add_constraint(Constraint(1.0 * x, 1.0, Comparator::Eq), "c0");
  mixed.constraints().add_constraint(Constraint(x + y, 1.0, Comparator::Le), "c1");
  mixed.constraints().add_constraint(Constraint(1.0 * y, 0.0, Comparator::Eq), "c2");
  EXPECT_EQ(error_of([&] { penalise(mixed, 0.0, 1.0); }),
            "internal Tessaro error: 'cannot move inequality constraints to objective. Transform inequality "
            "constraints to equality constraints first.'");
  // (x - 1)^2 = 1 - x.
  EXPECT_TRUE(mixed.objective().equal_contents(1.0 - x));
  std::vector<std::string> keys;
  for (const auto& [key, constraint] : mixed.constraints()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"c1", "c2"}));
}

}  // namespace
