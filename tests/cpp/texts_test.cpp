/*
 * Compares the plain and debug texts of expressions, constraints, variables, environments, bounds
 * and timings with exact strings. The inputs are built in code and handed straight to format_plain
 * or format_debug, so a change of spacing, sign or term order fails here. Environment ids are read
 * at run time and spliced into the expected text. Tests that remove a variable do so in an
 * environment of their own, then format a handle or expression made earlier.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "error/error.hpp"
#include "io/format.hpp"
#include "support.hpp"

namespace {

using namespace tessaro_core;
using tessaro_io::format_debug;
using tessaro_io::format_plain;
using namespace tessaro_core::solution;
using tessaro_types::Comparator;
using tessaro_types::LazyBounds;

TEST(ExpressionText, WorkedResults) {
  Vars v;
  struct Case {
    Expression e;
    const char* text;
  };
  // Terms come by falling degree: x y + x z y - z prints as "x y z + x y - z", with the constant
  // last. A coefficient of 1 is left out and -1 leaves only its sign. An expression with nothing
  // left prints "0". NaN times x also turns the zero constant into NaN, hence "NaN x + NaN".
  const std::vector<Case> cases = {
      {v.x + 2.0 * v.y - 3.0, "x + 2 y - 3"},
      {-v.x - v.y, "-x - y"},
      {v.x * v.x + 2.0 * (v.x * v.y) - 3.0 * v.z + 0.5, "x^2 + 2 x y - 3 z + 0.5"},
      {v.x * v.y - 3.0 * v.z, "x y - 3 z"},
      {Expression(v.env) + 2.5, "2.5"},
      {Expression(v.env) - 4.0, "-4"},
      {Expression(v.env), "0"},
      {-2.0 * (v.x * v.x * v.y) + v.z, "-2 x^2 y + z"},
      {Expression(v.env) + NAN, "NaN"},
      {Expression(v.env) - INFINITY, "-inf"},
      {NAN * v.x, "NaN x + NaN"},
      {0.1 * v.x, "0.1 x"},
      {v.x * v.x * v.x, "x^3"},
      {(v.x - v.x) + 0.0, "0"},
      {v.x * v.y + v.x * v.z * v.y - v.z, "x y z + x y - z"},
      {-(v.x * v.y) - v.z, "-x y - z"},
      {v.x * v.y * v.z + 1.0, "x y z + 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_plain(c.e), c.text);
}

TEST(ExpressionText, RemovedVariableIsRefused) {
  Vars v;
  Expression e = v.x + v.y;
  // The expression outlives its variable, so the refusal comes when the text is made.
  v.env.remove(v.y);
  EXPECT_THROW(format_plain(e), tessaro_error::TessaroError);
}

TEST(ObjectTexts, ConstraintsAndCollections) {
  Vars v;
  EXPECT_EQ(format_plain(Constraint(v.x + 2.0 * v.y, 5.0, Comparator::Le, "a")), "x + 2 y <= 5");
  // An empty left side still prints "0", and the right side's -0.0 loses its sign.
  EXPECT_EQ(format_plain(Constraint(Expression(v.env), -0.0, Comparator::Eq, "a")), "0 == 0");
  ConstraintCollection c;
  EXPECT_EQ(format_plain(c), "{}");
  c.add_constraint(Constraint(v.x + v.y, 1.0, Comparator::Le, "c0"));
  EXPECT_EQ(format_plain(c), "{c0: x + y <= 1}");
  c.add_constraint(Constraint(v.x - v.y, 0.0, Comparator::Ge, "c1"));
  // From one entry to two the text changes from a single line to one line per constraint, with a
  // comma after the last as well.
  EXPECT_EQ(format_plain(c), "{\n  c0: x + y <= 1,\n  c1: x - y >= 0,\n}");
}

TEST(ObjectTexts, EnvironmentsVariablesAndBounds) {
  ArcEnv env;
  const std::string id = std::to_string(env.id());
  EXPECT_EQ(format_plain(*env.read()), "Environment " + id + "\n  ");
  VarRef b = env.insert("b", Vtype::Binary, std::nullopt);
  VarRef z = env.insert("z", Vtype::Integer, LazyBounds{-0.0, 10.0});
  VarRef i = env.insert("i", Vtype::Integer, std::nullopt);
  VarRef r = env.insert("r", Vtype::Real, LazyBounds{tessaro_types::Bound::unbounded(), std::nullopt});
  VarRef w = env.insert("w", Vtype::Real, LazyBounds{tessaro_types::Bound::unbounded(), 5.0});
  // Inverting b adds an entry to the environment, listed last as ~b, so the ids 0 to 4 of the
  // variables inserted before it stay as they were.
  VarRef nb = ~b;
  EXPECT_EQ(format_plain(*env.read()), "Environment " + id + "\n  b, z, i, r, w, ~b");
  const std::pair<VarRef, const char*> texts[] = {
      {b, "b: Binary"},
      {nb, "~b: InvertedBinary"},
      {z, "z: Integer(lower=0, upper=10)"},
      {i, "i: Integer(lower=0)"},
      {r, "r: Real"},
      {w, "w: Real(upper=5)"},
  };
  for (const auto& [var, text] : texts) EXPECT_EQ(format_plain(var), text);
  EXPECT_EQ(format_debug(b), "Variable(name=\"b\", vtype=Binary, id=0, env=" + id + ")");
  env.remove(w);
  EXPECT_EQ(format_plain(w), "<deleted>");
  EXPECT_EQ(format_debug(w), "DeletedVariable(id=4, env=" + id + ")");

  // A missing limit is spelled out in a Bounds text, while the variable texts above leave it out.
  EXPECT_EQ(format_plain(tessaro_types::Bounds{0.0, tessaro_types::Bound::unbounded()}), "Bounds(lower=0, upper=Unbounded)");
  EXPECT_EQ(format_plain(tessaro_types::Bounds{-0.0, 1.0}), "Bounds(lower=0, upper=1)");
  EXPECT_EQ(format_plain(LazyBounds{std::nullopt, 5.0}), "Bounds(lower=None, upper=5)");
  EXPECT_EQ(format_debug(LazyBounds{-0.0, tessaro_types::Bound::unbounded()}),
            "LazyBounds(lower=-0, upper=Unbounded)");

  ArcEnv small;
  small.insert("x", Vtype::Binary, std::nullopt);
  const std::string sid = std::to_string(small.id());
  EXPECT_EQ(format_debug(*small.read()),
            "Environment { id: " + sid +
                ", variables: {0: Variable { name: VarName(\"x\"), vtype: Binary, bounds: Bounds { lower: Bounded(0.0), "
                "upper: Bounded(1.0) }, inverted: None }}, lookup: {\"x\": 0}, next_idx: 1 }");
}

TEST(ObjectTexts, Timing) {
  // 2024-05-01T12:30:05Z is 1714566605 seconds after the epoch.
  Timing t{{1714566605, 250000000}, {1714566605, 0}, std::nullopt};
  EXPECT_EQ(format_plain(t), "Timing(start=2024-05-01T12:30:05.25Z, stop=2024-05-01T12:30:05Z, qpu=None)");
  t.qpu = 2.5;
  // Nanoseconds count forward from the second, so -1 s and 100000000 ns is 0.9 s before the epoch:
  // 23:59:59.1.
  t.start = WallTime{-1, 100000000};
  EXPECT_EQ(format_plain(t), "Timing(start=1969-12-31T23:59:59.1Z, stop=2024-05-01T12:30:05Z, qpu=2.5)");
  t.end = WallTime{253402300800, 0};  // the year 10000
  EXPECT_THROW(format_plain(t), tessaro_error::TessaroError);
}

}  // namespace
