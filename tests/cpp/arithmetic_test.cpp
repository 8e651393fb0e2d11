/*
 * Builds small expressions with the overloaded operators, `pow` and `pow_assign`, and compares a
 * text picture of their stores with the expected one. The picture shows the sign of a zero,
 * entries kept at 0.0 and the difference between an absent and an empty store, so the tests pin
 * the stored form and not just the mathematical value. Other tests compare error texts, to fix
 * which check comes first, and take the picture before and after a failing operation to show that
 * the receiver did not change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "core/ops/products.hpp"
#include "error/error.hpp"
#include "types/number_text.hpp"
#include "error_of.hpp"
#include "support.hpp"

namespace {

using namespace tessaro_core;
using namespace tessaro_core::term;
using tessaro_error::TessaroError;

constexpr double kInf = std::numeric_limits<double>::infinity();

// A compact picture of an expression: offset, linear, quadratic and higher-order entries, with
// "-" for an absent store.
std::string shape(const Expression& e) {
  // For example, 3b + 1 with b at id 0 reads "offset=1.0 lin=[0:3.0 ] quad=- ho=-". Each entry
  // ends in a blank, also the last one, and expected strings must keep it.
  std::string out = "offset=" + tessaro_types::debug_text(e.offset()) + " lin=[";
  for (const OneVarTerm& t : e.linear_store().terms()) {
    out += std::to_string(t.idx) + ":" + tessaro_types::debug_text(t.bias) + " ";
  }
  out += "] quad=";
  // An absent store and an empty one must read differently: scaling by 0.0 leaves "[]", while a
  // product that yields no terms leaves "-".
  if (!e.quadratic_store()) {
    out += "-";
  } else {
    out += "[";
    for (const TwoVarTerm& row : e.quadratic_store()->rows()) {
      for (const OneVarTerm& c : row.neighborhood.terms()) {
        out += std::to_string(row.idx) + "," + std::to_string(c.idx) + ":" + tessaro_types::debug_text(c.bias) + " ";
      }
    }
    out += "]";
  }
  out += " ho=";
  if (!e.higher_order_store()) {
    out += "-";
  } else {
    out += "[";
    for (const auto& [key, bias] : *e.higher_order_store()) {
      for (VarId id : key) out += std::to_string(id) + ".";
      out += ":" + tessaro_types::debug_text(bias) + " ";
    }
    out += "]";
  }
  return out;
}

// An expression and the shape it must have.
struct ShapeCase {
  const char* what;
  Expression value;
  const char* shape;
};

// Takes the cases as a table and names the failing one through the trace, since the shapes alone
// do not tell which expression was built.
void expect_shapes(const std::vector<ShapeCase>& cases) {
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shape(c.value), c.shape);
  }
}

TEST(Arithmetic, ExpressionEdgeCases) {
  // The expected shapes name variables by id: b is 0, s is 1, i is 2, r is 3, c is 4, t is 5 and
  // ~b is 6.
  Kinds v;
  // Scaling multiplies the offset as well, so 0.0 times -2.0 shows as -0.0 and 0.0 times infinity
  // as NaN. A zero factor drops the entries, but sums that cancel, such as x - x, keep theirs at
  // 0.0.
  expect_shapes({
      {"(b+1)^2 = 3b + 1, no quadratic store", pow(v.b + 1.0, 2), "offset=1.0 lin=[0:3.0 ] quad=- ho=-"},
      {"(s+1)^2 = 2s + 2", pow(v.s + 1.0, 2), "offset=2.0 lin=[1:2.0 ] quad=- ho=-"},
      {"(i+1)^2", pow(v.i + 1.0, 2), "offset=1.0 lin=[2:2.0 ] quad=[2,2:1.0 ] ho=-"},
      {"b + 1 - b keeps a zero entry", (v.b + 1.0) - v.b, "offset=1.0 lin=[0:0.0 ] quad=- ho=-"},
      {"e^0 is 1", pow(v.b * v.c + 3.0, 0), "offset=1.0 lin=[] quad=- ho=-"},
      {"0^0 is 1", pow(Expression(v.env), 0), "offset=1.0 lin=[] quad=- ho=-"},
      {"e^1 unchanged", pow(v.b * v.c + 3.0, 1), "offset=3.0 lin=[] quad=[0,4:1.0 ] ho=-"},
      {"(bc - bc) * s: no stores", ((v.b * v.c) - (v.b * v.c)) * v.s, "offset=0.0 lin=[] quad=- ho=-"},
      {"e * 0.0", ((v.b * v.c) * v.i + v.b * v.c + v.r + 2.0) * 0.0, "offset=0.0 lin=[] quad=[] ho=[]"},
      {"e * -0.0", ((v.b * v.c) * v.i + v.b * v.c + v.r + 2.0) * -0.0, "offset=-0.0 lin=[] quad=[] ho=[]"},
      {"e * NaN", (v.b * v.c + v.r) * std::nan(""),
       "offset=NaN lin=[3:NaN ] quad=[0,4:NaN ] ho=-"},
      {"(-2) x", -2.0 * v.b, "offset=-0.0 lin=[0:-2.0 ] quad=- ho=-"},
      {"inf x", kInf * v.b, "offset=NaN lin=[0:inf ] quad=- ho=-"},
      {"0 x", 0.0 * v.b, "offset=0.0 lin=[] quad=- ho=-"},
      {"x - x", v.b - v.b, "offset=0.0 lin=[0:0.0 ] quad=- ho=-"},
      {"x + x", v.b + v.b, "offset=0.0 lin=[0:2.0 ] quad=- ho=-"},
      {"5 - x", 5.0 - v.b, "offset=5.0 lin=[0:-1.0 ] quad=- ho=-"},
      {"-x", -v.b, "offset=0.0 lin=[0:-1.0 ] quad=- ho=-"},
      {"x + 3", v.b + 3.0, "offset=3.0 lin=[0:1.0 ] quad=- ho=-"},
  });

  // e - e keeps every term at 0.0.
  Expression e = v.b * v.c * v.i + v.r * 2.0 + v.b * v.c + 4.0;
  // The cubic entry lists its ids in ascending order, so b c i is stored under 0, 2, 4 although c
  // was multiplied in before i.
  EXPECT_EQ(shape(e - e), "offset=0.0 lin=[3:0.0 ] quad=[0,4:0.0 ] ho=[0.2.4.:0.0 ]");
  // x + e equals e + x; x - e equals -(e) + x.
  EXPECT_EQ(shape(v.r + e), shape(e + v.r));
  EXPECT_EQ(shape(v.r - e), shape(-e + v.r));
}

TEST(Arithmetic, MergeCopiesZeroColumnsOnlyIntoAnAbsentStore) {
  Kinds v;
  // Cancelling b c against itself leaves a quadratic store with one entry of 0.0, which is the
  // input both merges below need.
  Expression zero_column = (v.b * v.c) - (v.b * v.c);
  Expression into_absent = Expression(v.env) + zero_column;
  EXPECT_EQ(shape(into_absent), "offset=0.0 lin=[] quad=[0,4:0.0 ] ho=-");
  // The target already has a quadratic store for i r, so the merge goes entry by entry and the 0.0
  // for b c is left out. The absent store above took it over.
  Expression into_present = (v.i * v.r) + zero_column;
  EXPECT_EQ(shape(into_present), "offset=0.0 lin=[] quad=[2,3:1.0 ] ho=-");
}

TEST(Products, RulesPerType) {
  Kinds v;
  // A binary squared is itself, a spin squared is 1 and moves into the offset, and a binary times
  // its inverse is 0. Integers and reals have no such rule and keep repeated ids. Powers follow:
  // s^4 = 1, s^5 = s, and i^3 keeps id 2 three times.
  expect_shapes({
      {"b b", v.b * v.b, "offset=0.0 lin=[0:1.0 ] quad=- ho=-"},
      {"~b ~b", v.nb * v.nb, "offset=0.0 lin=[6:1.0 ] quad=- ho=-"},
      {"s s", v.s * v.s, "offset=1.0 lin=[] quad=- ho=-"},
      {"i i", v.i * v.i, "offset=0.0 lin=[] quad=[2,2:1.0 ] ho=-"},
      {"r r", v.r * v.r, "offset=0.0 lin=[] quad=[3,3:1.0 ] ho=-"},
      {"b ~b", v.b * v.nb, "offset=0.0 lin=[] quad=- ho=-"},
      {"~b b", v.nb * v.b, "offset=0.0 lin=[] quad=- ho=-"},
      {"s^4", pow(v.s, 4), "offset=1.0 lin=[] quad=- ho=-"},
      {"s^5", pow(v.s, 5), "offset=0.0 lin=[1:1.0 ] quad=- ho=-"},
      {"i^3", pow(v.i, 3), "offset=0.0 lin=[] quad=- ho=[2.2.2.:1.0 ]"},
      {"(b i) ~b vanishes", (v.b * v.i) * v.nb, "offset=0.0 lin=[] quad=- ho=-"},
      {"(s t) s = t", (v.s * v.t) * v.s, "offset=0.0 lin=[5:1.0 ] quad=- ho=-"},
      {"(s t) t = s", (v.s * v.t) * v.t, "offset=0.0 lin=[1:1.0 ] quad=- ho=-"},
      {"(b c) b keeps the pair", (v.b * v.c) * v.b, "offset=0.0 lin=[] quad=[0,4:1.0 ] ho=-"},
      // ~b ~b collapses in the two-factor rule, but (~b i) ~b keeps ~b twice.
      {"(~b ~b) i", (v.nb * v.nb) * v.i, "offset=0.0 lin=[] quad=[2,6:1.0 ] ho=-"},
      {"(~b i) ~b", (v.nb * v.i) * v.nb, "offset=0.0 lin=[] quad=- ho=[2.6.6.:1.0 ]"},
  });
  EXPECT_EQ(higher_order_key(pow(v.i, 3).higher_order_store()->begin()->first), "2-2-2");

  // Two higher-order entries multiply into one piece over all six ids.
  ArcEnv env;
  // The names are inserted in order and get ids 0 to 5, so the product's key is all six in
  // sequence with the bias 2 * 3 = 6.
  std::vector<VarRef> n;
  for (const char* name : {"x", "y", "z", "u", "w", "q"}) n.push_back(env.insert(name, Vtype::Integer, std::nullopt));
  Expression xyz = n[0] * n[1] * n[2] * 2.0;
  Expression uwq = n[3] * n[4] * n[5] * 3.0;
  EXPECT_EQ(shape(xyz * uwq), "offset=0.0 lin=[] quad=- ho=[0.1.2.3.4.5.:6.0 ]");
}

TEST(Products, WithoutTheLockAsUnderIt) {
  // One set of variables in two environments. In the second an unrelated variable has a partner,
  // so that no product there may skip the rules; in the first, products of distinct live
  // variables without partners are made from the environment's summary.
  struct Side {
    ArcEnv env;
    std::vector<VarRef> v;
  };
  auto side = [](bool linked) {
    Side out;
    for (Vtype vtype : {Vtype::Binary, Vtype::Binary, Vtype::Spin, Vtype::Integer, Vtype::Real}) {
      out.v.push_back(out.env.insert("v" + std::to_string(out.v.size()), vtype, std::nullopt));
    }
    VarRef w = out.env.insert("w", Vtype::Binary, std::nullopt);
    // The returned variable is dropped on purpose: the call is made for the partner it gives w
    // inside the environment.
    if (linked) ~w;
    return out;
  };
  Side plain = side(false);
  Side linked = side(true);
  // Guards the premise of the comparison. If both environments were linked or both unlinked, the
  // two sides would take the same path and agree without proving anything.
  ASSERT_TRUE(plain.env.summary().unlinked() && !linked.env.summary().unlinked());
  const std::vector<std::pair<const char*, std::function<Expression(const std::vector<VarRef>&)>>> products = {
      {"b b'", [](const auto& v) { return v[0] * v[1]; }},
      {"b' b", [](const auto& v) { return v[1] * v[0]; }},
      {"b b", [](const auto& v) { return v[0] * v[0]; }},
      {"s s", [](const auto& v) { return v[2] * v[2]; }},
      {"i r", [](const auto& v) { return v[3] * v[4]; }},
      {"(2 b + 1) s", [](const auto& v) { return (2.0 * v[0] + 1.0) * v[2]; }},
      {"(2 b - 0.5 i + 3) r", [](const auto& v) { return (2.0 * v[0] - 0.5 * v[3] + 3.0) * v[4]; }},
      {"(b + s) s", [](const auto& v) { return (v[0] + v[2]) * v[2]; }},
      {"(b b') i", [](const auto& v) { return (v[0] * v[1]) * v[3]; }},
      {"(-0.0 b) s", [](const auto& v) { return (-0.0 * v[0]) * v[2]; }},
  };
  for (const auto& [what, product] : products) {
    SCOPED_TRACE(what);
    // The ids match because both sides insert the same variables in the same order. Comparing text
    // also catches a -0.0 that became 0.0, which == on doubles would miss.
    EXPECT_EQ(shape(product(plain.v)), shape(product(linked.v)));
  }
  // A stored id that the environment never gave out is not vouched for: the rules report it.
  Expression stray(plain.env);
  // `add_linear` accepts an id without looking it up, so the unknown 77 comes to light only when
  // the product applies the rules.
  stray.add_linear(77, 1.0);
  EXPECT_EQ(error_of([&] { stray *= plain.v[0]; }), "variable does not exist: 77");
}

TEST(Arithmetic, ChecksComeFirstAndLeaveTheReceiverUnchanged) {
  Kinds v;
  Kinds other;
  Expression e = v.b * v.c + v.r + 1.0;
  const std::string before = shape(e);
  // The seven variables of `v` hold ids 0 to 6, so this one gets 7, the id in the `removed` text.
  VarRef gone = v.env.insert("gone", Vtype::Binary, std::nullopt);
  v.env.remove(gone);
  other.env.remove(other.r);

  const std::string foreign = "different environments encountered";
  const std::string removed = "variable does not exist: 7";
  const std::string removed_receiver = "variable does not exist: 3";  // other.r
  struct Case {
    const char* what;
    std::function<void()> operation;
    // A reference, so it must be bound to one of the named strings above, which outlive the table.
    // A literal here would leave it dangling.
    const std::string& error;
  };
  // `other.r` is both removed and foreign, so the text of the error tells which of the two checks
  // ran first. `other.b` is foreign but alive and serves as the control.
  const std::vector<Case> cases = {
      {"e += foreign", [&] { e += other.b; }, foreign},
      {"e -= removed and foreign", [&] { e -= other.r; }, foreign},
      {"e *= foreign", [&] { e *= other.b; }, foreign},
      {"e += foreign expression", [&] { e += Expression(other.env); }, foreign},
      {"e -= foreign expression", [&] { e -= Expression(other.env); }, foreign},
      {"e *= foreign expression", [&] { e *= Expression(other.env); }, foreign},
      {"e += removed", [&] { e += gone; }, removed},
      {"e *= removed", [&] { e *= gone; }, removed},
      // A variable on the left is checked before the environments; `-` compares them first.
      {"removed foreign + variable", [&] { other.r + v.b; }, removed_receiver},
      {"removed foreign * variable", [&] { other.r * v.b; }, removed_receiver},
      {"removed foreign + e", [&] { other.r + e; }, removed_receiver},
      {"removed foreign * e", [&] { other.r * e; }, removed_receiver},
      {"sum(removed foreign, e)", [&] { sum(other.r, e); }, removed_receiver},
      {"product(removed foreign, e)", [&] { product(other.r, e); }, removed_receiver},
      {"removed foreign - variable", [&] { other.r - v.b; }, foreign},
      {"removed foreign - e", [&] { other.r - e; }, foreign},
      {"variable + removed foreign", [&] { v.b + other.r; }, foreign},
      {"living foreign * e", [&] { other.b * e; }, foreign},
      {"sum(living foreign, e)", [&] { sum(other.b, e); }, foreign},
      {"-removed", [&] { -gone; }, removed},
      {"removed^0", [&] { pow(gone, 0); }, removed},
      {"removed * 2", [&] { gone * 2.0; }, removed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of(c.operation), c.error);
  }
  // The compound assignments above all worked on this one `e`, so a partial change by any of them
  // would still show here.
  EXPECT_EQ(shape(e), before);
}

TEST(Arithmetic, StoredTermsOfRemovedVariables) {
  Kinds v;
  VarRef k = v.env.insert("k", Vtype::Integer, std::nullopt);
  Expression e = v.i * k + v.r;
  // Removing k from the environment does not rewrite expressions that mention it: `e` still holds
  // the term i k, with id 7.
  v.env.remove(k);
  const std::string before = shape(e);
  EXPECT_EQ(error_of([&] { e *= v.r; }), "variable does not exist: 7");
  EXPECT_EQ(error_of([&] { pow_assign(e, 2); }), "variable does not exist: 7");
  // Here the right side is the receiver itself, and the failure must still leave it whole.
  EXPECT_EQ(error_of([&] { e *= e; }), "variable does not exist: 7");
  EXPECT_EQ(shape(e), before);
  // Additions do not multiply terms and do not look.
  e += v.r;
  EXPECT_EQ(e.linear(v.r.id()), 2.0);
}

TEST(Arithmetic, HugePowersOfVariables) {
  Kinds v;
  // 2^62 is even, so s^huge is 1 and one more factor gives s. Multiplying this often one by one
  // would not finish, so these cases pass only by reducing the exponent.
  const std::uint64_t huge = std::uint64_t{1} << 62;
  expect_shapes({
      {"b^huge", pow(v.b, huge), "offset=0.0 lin=[0:1.0 ] quad=- ho=-"},
      {"~b^huge", pow(v.nb, huge), "offset=0.0 lin=[6:1.0 ] quad=- ho=-"},
      {"s^huge", pow(v.s, huge), "offset=1.0 lin=[] quad=- ho=-"},
      {"s^(huge + 1)", pow(v.s, huge + 1), "offset=0.0 lin=[1:1.0 ] quad=- ho=-"},
  });
  // An integer power stores its id once per factor, as in 2.2.2. for i^3, and 2^62 copies cannot
  // be allocated.
  EXPECT_THROW(pow(v.i, huge), std::bad_alloc);
  // The shortcut agrees with repeated products.
  for (std::uint64_t k = 0; k <= 6; ++k) {
    for (const VarRef& x : {v.b, v.nb, v.s, v.i, v.r}) {
      SCOPED_TRACE(std::to_string(k) + " " + x.name());
      // For k = 0 the start is the constant 1 and for larger k it is x itself, so the loop makes k
      // - 1 products and none for k = 0 or 1.
      Expression repeated = k == 0 ? Expression(v.env) + 1.0 : Expression(v.env) + x;
      for (std::uint64_t n = 1; n < k; ++n) repeated *= x;
      EXPECT_EQ(shape(pow(x, k)), shape(repeated));
    }
  }
}

// The pause between products changes nothing in the result; what it throws leaves the expression
// as it was.
TEST(Arithmetic, PowersPauseBetweenProducts) {
  Kinds v;
  for (const Expression& base : {v.b + 1.0, 0.5 * v.s + 0.25 * v.b + 3.0, v.r * v.i + v.r + 1.0}) {
    // Products of r and i gain new terms with each factor, so that base gets a small exponent. The
    // binary and spin bases stay short because b b = b and s s = 1, and can take 40000.
    const std::uint64_t k = base.has_quadratic() ? 60 : 40000;
    Expression plain = base;
    pow_assign(plain, k);
    Expression paused = base;
    std::size_t pauses = 0;
    pow_assign(paused, k, [&] { ++pauses; });
    // (b + 1)^k is (2^k - 1) b + 1, which leaves the range of a double long before k = 40000. Text
    // still compares equal where == would fail on a NaN.
    EXPECT_EQ(shape(paused), shape(plain));
    EXPECT_GT(pauses, 0u) << shape(base);

    Expression stopped = base;
    EXPECT_THROW(pow_assign(stopped, k, [] { throw std::runtime_error("interrupted"); }), std::runtime_error);
    EXPECT_EQ(shape(stopped), shape(base));
  }
}

TEST(Arithmetic, ProductRoundingFollowsPairOrder) {
  // (a + b x)(c + d x) for a real x: the constant, then a's linear terms times c, then b's
  // linear term times a.offset, then the square; each coefficient is one product.
  Kinds v;
  Expression p = (0.1 + 0.2 * v.r) * (0.3 + 0.7 * v.r);
  // EXPECT_EQ compares doubles exactly, and 0.1, 0.2, 0.3 and 0.7 have no exact binary form, so an
  // extra rounding step in a coefficient can show up here.
  EXPECT_EQ(p.offset(), 0.1 * 0.3);
  EXPECT_EQ(p.linear(v.r.id()), 0.2 * 0.3 + 0.7 * 0.1);
  EXPECT_EQ(p.quadratic(v.r.id(), v.r.id()), 0.7 * 0.2);
}

}  // namespace
