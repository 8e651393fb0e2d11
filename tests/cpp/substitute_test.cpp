#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "error/error.hpp"
#include "error_of.hpp"
#include "support.hpp"

namespace {

using namespace tessaro_core;
using tessaro_error::TessaroError;

TEST(Substitute, ReplacesEveryOccurrence) {
  Vars v;
  const Expression c = Expression(v.env) + 2.5;
  // 3xy with x -> c gives (y, 3c); 3x gives the offset 3c.
  Expression xy = 3.0 * (v.x * v.y);
  Expression r1 = xy.substitute(v.x, c);
  EXPECT_EQ(r1.linear(v.y.id()), 7.5);
  EXPECT_FALSE(r1.has_quadratic());
  EXPECT_EQ((3.0 * v.x).substitute(v.x, c).offset(), 7.5);

  // b·x² with x -> y + 1 is b(y² + 2y + 1).
  Expression square = 4.0 * (v.x * v.x);
  Expression r2 = square.substitute(v.x, v.y + 1.0);
  EXPECT_EQ(r2.quadratic(v.y.id(), v.y.id()), 4.0);
  EXPECT_EQ(r2.linear(v.y.id()), 8.0);
  EXPECT_EQ(r2.offset(), 4.0);

  // A variable of xyz by the constant 2 leaves the pair of the others with 2b.
  Expression xyz = 1.5 * (v.x * v.y * v.z);
  Expression r3 = xyz.substitute(v.y, Expression(v.env) + 2.0);
  EXPECT_EQ(r3.quadratic(v.x.id(), v.z.id()), 3.0);
  EXPECT_FALSE(r3.has_higher_order());

  // x -> x + 1 in xy gives xy + y: no further substitution.
  Expression r4 = (v.x * v.y).substitute(v.x, v.x + 1.0);
  EXPECT_EQ(r4.quadratic(v.x.id(), v.y.id()), 1.0);
  EXPECT_EQ(r4.linear(v.y.id()), 1.0);

  // A variable that does not occur: a copy without zero-bias terms.
  Expression with_zero = (v.z - v.z) + v.y + 3.0;
  Expression r5 = with_zero.substitute(v.x, c);
  EXPECT_EQ(r5.linear_store().size(), 1u);
  EXPECT_EQ(r5.offset(), 3.0);
}

TEST(Substitute, ChecksEnvironmentsAndLiveness) {
  Vars v;
  Vars other;
  Expression e = v.y + 1.0;
  EXPECT_EQ(error_of([&] { e.substitute(v.x, other.x + 1.0); }), "different environments encountered");
  EXPECT_EQ(error_of([&] { e.substitute(other.x, v.y + 1.0); }), "different environments encountered");
  VarRef gone = v.env.insert("gone", Vtype::Integer, std::nullopt);
  v.env.remove(gone);
  EXPECT_EQ(error_of([&] { e.substitute(gone, v.y + 1.0); }), "variable does not exist: 4");
}

TEST(Separate, SplitsByListedVariables) {
  Vars v;
  Expression e = v.x * v.y + v.y + 4.0;
  const auto by = [&](std::vector<VarRef> vars) { return e.separate(vars); };
  auto [t1, u1] = by({v.x});
  EXPECT_EQ(t1.quadratic(v.x.id(), v.y.id()), 1.0);
  EXPECT_EQ(t1.linear(v.y.id()), 0.0);
  EXPECT_EQ(u1.linear(v.y.id()), 1.0);
  EXPECT_EQ(u1.offset(), 4.0);
  EXPECT_FALSE(u1.quadratic_store().has_value());  // no quadratic term landed there
  auto [t2, u2] = by({v.y});
  EXPECT_EQ(t2.linear(v.y.id()), 1.0);
  EXPECT_TRUE(t2.has_quadratic());
  EXPECT_EQ(u2.offset(), 4.0);
  EXPECT_TRUE(u2.linear_store().empty());
  auto [t3, u3] = by({v.x, v.y, v.x});
  EXPECT_TRUE(t3.equal_contents(t2) && t2.equal_contents(t3));
  auto [t4, u4] = by({});
  EXPECT_EQ(t4.offset(), 0.0);
  EXPECT_TRUE(t4.items().empty());
  EXPECT_TRUE(u4.equal_contents(e) && e.equal_contents(u4));

  Expression zero = (v.x - v.x) + v.y;  // the zero entry lands in neither part
  auto [t5, u5] = zero.separate(std::vector<VarRef>{v.x});
  EXPECT_TRUE(t5.linear_store().empty());
  EXPECT_EQ(u5.linear_store().size(), 1u);

  Vars other;
  EXPECT_EQ(error_of([&] { e.separate(std::vector<VarRef>{other.x}); }), "different environments encountered");
}

TEST(FromVar, IsTheVariableAloneForEveryType) {
  ArcEnv env;
  VarRef s = env.insert("s", Vtype::Spin, std::nullopt);
  Expression e = Expression::from_var(s);
  EXPECT_EQ(e.linear(s.id()), 1.0);
  EXPECT_EQ(e.offset(), 0.0);
  env.remove(s);
  EXPECT_EQ(error_of([&] { Expression::from_var(s); }), "variable does not exist: 0");
}

}  // namespace
