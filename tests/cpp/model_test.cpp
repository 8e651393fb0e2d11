/*
 * Builds small models and checks what Model reports about them, how it substitutes variables and
 * how its copies behave. Variables enter through add_var into the model's environment, and the
 * objective and constraints refer to them by id, so tests that remove or replace a variable must
 * look at all three places. A plain copy shares that environment, while deep_clone makes a new one
 * whose variables have to be looked up by name. Expected failures run through error_of, which
 * turns the thrown error into text for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/ops/arithmetic.hpp"
#include "error/error.hpp"
#include "error_of.hpp"
#include "io/format.hpp"

namespace {

using namespace tessaro_core;
using tessaro_error::TessaroError;
using tessaro_types::Comparator;
using tessaro_types::Ctype;
using tessaro_types::CtypeSet;
using tessaro_types::VtypeSet;


TEST(Model, NewModelAndItsSpecs) {
  Model m(std::nullopt, Sense::Maximize);
  EXPECT_EQ(m.name(), "unnamed");
  EXPECT_EQ(tessaro_io::format_plain(m.specs()),
            "ModelSpecs(sense=Maximize, vtype=, constraints=, max_degree=0, max_constraint_degree=0, "
            "max_num_variables=0)");
  Model a("m", Sense::Minimize), b("m", Sense::Minimize);
  EXPECT_FALSE(a == b);  // different environments
  EXPECT_TRUE(a.equal_contents(b));
  // The debug text embeds the environment id, which is not a fixed number, so the expected string
  // is put together from the id read here.
  const Model fresh;
  const std::string id = std::to_string(fresh.environment().id());
  EXPECT_EQ(tessaro_io::format_debug(tessaro_io::structure(fresh)),
            "Model { name: \"unnamed\", objective: Expression { envidx: " + id +
                ", offset: 0.0, linear: Linear { biases: [] }, quadratic: None, higher_order: None, num_vars: 0 }, "
                "constraints: ConstraintCollection { data: {} }, environment_id: " + id + " }");
}

TEST(Model, SpecsFromContent) {
  Model m("m", Sense::Minimize);
  VarRef x = m.add_var("x", Vtype::Binary, std::nullopt);
  VarRef y = m.add_var("y", Vtype::Integer, std::nullopt);
  m.constraints().add_constraint(Constraint(x + y, 1.0, Comparator::Le, "le"));
  // Adding 0.0 turns the single variable into an expression, which serves as the left-hand side.
  m.constraints().add_constraint(Constraint(x + 0.0, 1.0, Comparator::Eq, "eq"));
  m.set_objective(x * y + 1.0);
  const auto specs = m.specs();
  EXPECT_EQ(*specs.constraints, (CtypeSet{Ctype::Equality, Ctype::LessEqual}));
  // Both constraints are linear, giving 1, while the product x * y raises the objective's degree
  // to 2.
  EXPECT_EQ(*specs.max_constraint_degree, 1u);
  EXPECT_EQ(*specs.max_degree, 2u);
  EXPECT_EQ(*specs.vtype, (VtypeSet{Vtype::Binary, Vtype::Integer}));
  EXPECT_EQ(*specs.max_num_variables, 2u);
  tessaro_types::Specs required;
  // The objective's degree of 2 exceeds the required maximum of 1, so satisfies must refuse the
  // model.
  required.max_degree = 1;
  EXPECT_FALSE(m.satisfies(required));

  // Only an inverted partner in the objective: no variables, degree 1.
  Model inv("i", Sense::Minimize);
  VarRef b = inv.add_var("b", Vtype::Binary, std::nullopt);
  inv.set_objective(Expression::from_var(~b), Sense::Maximize);
  EXPECT_EQ(inv.sense(), Sense::Maximize);
  EXPECT_EQ(inv.num_variables(), 0u);
  EXPECT_TRUE(inv.specs().vtype->empty());
  EXPECT_EQ(*inv.specs().max_degree, 1u);
  // This call passes no sense, so the Maximize given with the previous objective stays in force.
  inv.set_objective(Expression(inv.environment()));
  EXPECT_EQ(inv.sense(), Sense::Maximize);
}

TEST(Model, VarsAcrossObjectiveAndConstraints) {
  Model m("m", Sense::Minimize);
  VarRef x = m.add_var("x", Vtype::Binary, std::nullopt);
  VarRef y = m.add_var("y", Vtype::Spin, std::nullopt);
  VarRef z = m.add_var("z", Vtype::Real, std::nullopt);
  m.set_objective(y + x);
  m.constraints().add_constraint(Constraint(z + x, 1.0, Comparator::Le, "c"));
  std::vector<VarId> ids;
  for (const VarRef& v : m.vars()) ids.push_back(v.id());
  // The objective names y before x and x occurs again in the constraint, yet each variable is
  // listed once, in id order.
  EXPECT_EQ(ids, (std::vector<VarId>{0, 1, 2}));
  EXPECT_EQ(m.vtypes(), (std::vector<Vtype>{Vtype::Binary, Vtype::Spin, Vtype::Real}));
  EXPECT_EQ(m.var("z").id(), 2u);
  EXPECT_EQ(error_of([&] { m.var("w"); }), "variable does not exist: w");
  // The constraint still holds a term with id 2 after the removal. vars() and specs() have to
  // resolve that id and fail; the message carries the id, whereas a failed lookup by name quotes
  // the name.
  m.environment().remove(z);
  EXPECT_EQ(error_of([&] { m.vars(); }), "variable does not exist: 2");
  EXPECT_EQ(error_of([&] { m.specs(); }), "variable does not exist: 2");
}

TEST(Model, Substitution) {
  Model m("m", Sense::Minimize);
  VarRef x = m.add_var("x", Vtype::Integer, std::nullopt);
  VarRef y = m.add_var("y", Vtype::Integer, std::nullopt);
  m.set_objective(3.0 * x + y);
  m.constraints().add_constraint(Constraint(x + y, 4.0, Comparator::Le, "c"));

  Model keep = m.deep_clone();
  // The replacement contains x itself, so x must stay in the environment. The objective 3x + y
  // becomes 3(x + y) + y = 3x + 4y, which is where the 4.0 for id 1 comes from.
  keep.substitute(keep.var("x"), keep.var("x") + keep.var("y"));
  EXPECT_TRUE(keep.environment().contains("x"));
  EXPECT_EQ(keep.objective().linear(1), 4.0);

  // Here the replacement is free of x, so x leaves the environment. The objective becomes 3(2y) +
  // y = 7y and the constraint's left side 2y + y = 3y, with the right-hand side untouched.
  m.substitute(x, 2.0 * y);
  EXPECT_FALSE(m.environment().contains("x"));
  EXPECT_EQ(m.objective().linear(y.id()), 7.0);
  EXPECT_EQ(m.constraints()["c"].lhs().linear(y.id()), 3.0);
  EXPECT_EQ(m.constraints()["c"].rhs(), 4.0);
}

TEST(Model, SubstitutingAnInvertedBinaryTakesItsBinaryAlong) {
  Model m("m", Sense::Minimize);
  VarRef x = m.add_var("x", Vtype::Binary, std::nullopt);
  VarRef y = m.add_var("y", Vtype::Binary, std::nullopt);
  const VarRef inv = ~y;
  m.set_objective(3.0 * y + 2.0 * inv + x);
  m.constraints().add_constraint(Constraint(x + inv, 1.0, Comparator::Le, "c"));
  // Cloned before the substitution below, so that y and its partner are still there for the second
  // case.
  Model kept = m.deep_clone();

  // ~y := x and y := 1 - x: 3 (1 - x) + 2 x + x everywhere, and x + x <= 1.
  m.substitute(inv, Expression::from_var(x));
  EXPECT_FALSE(m.environment().contains("y"));
  EXPECT_FALSE(m.environment().contains("~y"));
  // The coefficients cancel, -3 + 2 + 1 = 0, and reading the term gives 0.0; the offset 3 comes
  // from 3(1 - x).
  EXPECT_EQ(m.objective().linear(x.id()), 0.0);
  EXPECT_EQ(m.objective().offset(), 3.0);
  EXPECT_EQ(m.constraints()["c"].lhs().linear(x.id()), 2.0);

  // The replacement holds the binary: both stay, still each other's partner.
  const VarRef ky = kept.var("y"), kinv = kept.var("~y");
  kept.substitute(kinv, Expression::from_var(ky));
  EXPECT_EQ((~ky).id(), kinv.id());
  EXPECT_EQ((~kinv).id(), ky.id());
  EXPECT_EQ(kept.objective().linear(ky.id()), -1.0);  // 3 (1 - y) + 2 y + x
  EXPECT_EQ(kept.objective().offset(), 3.0);

  // Without its binary, the partner is replaced alone.
  kept.environment().remove(ky);
  kept.set_objective(2.0 * kinv + 0.0);
  kept.constraints() = ConstraintCollection();
  kept.substitute(kinv, 1.0 - Expression::from_var(kept.var("x")));
  EXPECT_FALSE(kept.environment().contains("~y"));
  EXPECT_EQ(kept.objective().offset(), 2.0);
  EXPECT_EQ(kept.objective().linear(kept.var("x").id()), -2.0);
}

TEST(Model, FailedSubstitutionLeavesTheModelAsItWas) {
  Model m("m", Sense::Minimize);
  VarRef x = m.add_var("x", Vtype::Integer, std::nullopt);
  VarRef y = m.add_var("y", Vtype::Integer, std::nullopt);
  ArcEnv elsewhere;
  VarRef w = elsewhere.insert("w", Vtype::Integer, std::nullopt);
  m.set_objective(x + y);
  m.constraints().add_constraint(Constraint(x + 0.0, 1.0, Comparator::Le, "a"));
  m.constraints().add_constraint(Constraint(x + y, 1.0, Comparator::Le, "b"));
  m.constraints().add_constraint(Constraint(w + 0.0, 1.0, Comparator::Le, "c"));  // another environment
  // A plain copy, since equality also requires the same environment and a deep clone would compare
  // unequal.
  const Model before = m;
  // Constraints "a" and "b" and the objective could each take the replacement, but "c" cannot. Had
  // any of them been rewritten before the failure, the comparison below would show it.
  EXPECT_EQ(error_of([&] { m.substitute(x, y + 1.0); }), "different environments encountered");
  EXPECT_TRUE(m == before);
  EXPECT_EQ(m.objective().linear(x.id()), 1.0);
  // The copy shares the environment, so comparing the two models would not reveal that x had been
  // removed; it is checked separately.
  EXPECT_TRUE(m.environment().contains("x"));
}

TEST(Model, DeepCloneAndEquality) {
  Model m("m", Sense::Minimize);
  VarRef x = m.add_var("x", Vtype::Binary, std::nullopt);
  m.add_var("y", Vtype::Binary, std::nullopt);
  m.set_objective(x + 1.0);
  m.constraints().add_constraint(Constraint(x + 0.0, 1.0, Comparator::Le, "b"));
  m.constraints().add_constraint(Constraint(x + 0.0, 0.0, Comparator::Ge, "a"));
  Model copy = m.deep_clone();
  EXPECT_NE(copy.environment().id(), m.environment().id());
  EXPECT_TRUE(copy.equal_contents(m) && m.equal_contents(copy));
  EXPECT_FALSE(copy == m);
  std::vector<std::string> keys;
  for (const auto& entry : copy.constraints()) keys.push_back(entry.first);
  // Constraints iterate in the order they were added, and the clone keeps it: "b" before "a", not
  // sorted by key.
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a"}));
  // A variable added to the clone must not show up in the original's environment.
  copy.add_var("z", Vtype::Binary, std::nullopt);
  EXPECT_FALSE(m.environment().contains("z"));

  Model flipped = m;
  flipped.set_sense(Sense::Maximize);
  // Equality disregards the sense, but equal_contents takes it into account, so the same pair
  // gives opposite answers.
  EXPECT_TRUE(flipped == m);
  EXPECT_FALSE(flipped.equal_contents(m));
}

}  // namespace
