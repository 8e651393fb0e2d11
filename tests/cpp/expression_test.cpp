/*
 * Checks how a polynomial over environment variables stores, walks, compares, clones and evaluates
 * its terms. Tests build expressions through the add calls on a shared environment, then read them
 * back through the item walk, the variable list or the stores, with bias bits compared where NaN
 * or signed zero matter. Terms refer to variables by id, so some calls work on ids alone, while
 * others must look the id up in the environment and fail once the variable is removed. The
 * randomised tests use fixed seeds and set a batch or bulk operation against a plain loop that
 * yields the expected answer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/expression.hpp"
#include "error/error.hpp"
#include "error_of.hpp"
#include "io/format.hpp"
#include "support.hpp"

namespace {

using namespace tessaro_core;
using tessaro_error::TessaroError;

// Reduces references to bare ids, so that lists can be compared by order and content without going
// through the environment.
std::vector<VarId> ids(const std::vector<VarRef>& vars) {
  std::vector<VarId> out;
  for (const VarRef& v : vars) out.push_back(v.id());
  return out;
}

// Flattens the item walk into comparable pairs, keeping its order. The constant shows up as a pair
// with an empty id list, and a zero constant gives no pair.
std::vector<std::pair<std::vector<VarId>, double>> walk(const Expression& e) {
  std::vector<std::pair<std::vector<VarId>, double>> out;
  for (const Item& item : e.items()) out.emplace_back(ids(item.vars), item.bias);
  return out;
}

using Walk = std::vector<std::pair<std::vector<VarId>, double>>;

TEST(Expression, NewIsConstantAndEmpty) {
  Vars f(Vtype::Binary);
  Expression e(f.env);
  EXPECT_EQ(e.degree(), 0u);
  EXPECT_TRUE(e.is_constant());
  EXPECT_TRUE(e.vars().empty());
  EXPECT_TRUE(e.items().empty());
  e.set_offset(2.5);
  // With no terms no id is looked up, so an empty sample is long enough and the offset alone is
  // the value.
  EXPECT_EQ(e.evaluate_sample_quick(std::vector<double>{}), 2.5);
}

TEST(Expression, WalksAndDegree) {
  Vars f(Vtype::Binary);
  // 3 + 2x + 4xy walks linear, quadratic, then the constant.
  Expression e(f.env);
  e.set_offset(3.0);
  e.add_linear(f.x.id(), 2.0);
  // The pair is passed as (y, x), yet the walk below gives {0, 1}: the order of the arguments must
  // not matter.
  e.add_quadratic(f.y.id(), f.x.id(), 4.0);
  EXPECT_EQ(walk(e), (Walk{{{0}, 2.0}, {{0, 1}, 4.0}, {{}, 3.0}}));
  EXPECT_EQ(e.degree(), 2u);
  EXPECT_TRUE(e.has_quadratic());

  // Variables in order of first appearance: linear 3, quadratic (1, 3), higher-order 2-5-5.
  ArcEnv env;
  // Ids follow the order of insertion from 0, so "a" is 0 and "f" is 5; the literal ids below rely
  // on that.
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) env.insert(name, Vtype::Integer, std::nullopt);
  Expression g(env);
  g.add_linear(3, 1.0);
  g.add_quadratic(1, 3, 1.0);
  g.add_higher_order(std::vector<VarId>{5, 2, 5}, 1.0);
  EXPECT_EQ(ids(g.vars()), (std::vector<VarId>{3, 1, 2, 5}));
  EXPECT_EQ(g.num_variables(), 4u);
  // Degree counts factors with their repeats: 2-5-5 has degree 3, though it adds only two
  // variables to the list.
  EXPECT_EQ(g.degree(), 3u);
  EXPECT_EQ(g.vtypes(), (std::vector<Vtype>{Vtype::Integer}));

  // A zero linear entry counts as a variable, but neither as a degree nor in the walk.
  Expression zero(f.env);
  zero.add_linear(f.x.id(), 1.0);
  // 1 + (-1) leaves an entry with bias 0 in the store instead of erasing it, which is why the
  // variable is still counted below.
  zero.add_linear(f.x.id(), -1.0);
  EXPECT_EQ(zero.degree(), 0u);
  EXPECT_TRUE(zero.is_constant());
  EXPECT_EQ(zero.num_variables(), 1u);
  EXPECT_TRUE(zero.items().empty());

  // The same for zero entries of every store, -0.0 among them: the degree is that of the entries
  // whose bias is not zero, and the walk of those is what vars(NonZero) lists.
  Expression mixed(env);
  mixed.add_higher_order(std::vector<VarId>{0, 1, 2, 3}, 0.0);
  mixed.add_quadratic(4, 5, 2.0);
  mixed.add_quadratic(4, 5, -2.0);
  mixed.negate();  // the quadratic entry becomes -0.0
  EXPECT_EQ(mixed.degree(), 0u);
  EXPECT_FALSE(mixed.has_quadratic() || mixed.has_higher_order());
  mixed.add_linear(2, 1.5);
  mixed.add_higher_order(std::vector<VarId>{1, 3, 5}, 1.0);
  EXPECT_EQ(mixed.degree(), 3u);  // the quartic entry is zero
  // Linear gives 2, the zero pair gives 4 and 5, and the higher-order entries add 0, 1 and 3. With
  // NonZero the pair and the quartic entry drop out, so 1, 3 and 5 come from the cubic entry
  // alone.
  EXPECT_EQ(ids(mixed.vars()), (std::vector<VarId>{2, 4, 5, 0, 1, 3}));
  EXPECT_EQ(ids(mixed.vars(Expression::Entries::NonZero)), (std::vector<VarId>{2, 1, 3, 5}));
}

// The partner made by ~ has an id of its own that terms may use. Such a term counts for the degree
// and the walk, but the variable-level queries (list, count, contains, vtypes) leave the partner
// out.
TEST(Expression, InvertedPartnerIsNotAVariable) {
  Vars f(Vtype::Binary);
  VarRef nx = ~f.x;
  Expression e(f.env);
  e.add_linear(nx.id(), 1.0);
  EXPECT_TRUE(e.vars().empty());
  EXPECT_EQ(e.num_variables(), 0u);
  EXPECT_FALSE(e.contains(nx));
  EXPECT_TRUE(e.vtypes().empty());
  EXPECT_EQ(e.degree(), 1u);
  EXPECT_EQ(walk(e), (Walk{{{nx.id()}, 1.0}}));
}

// The biases 1 and -1 add up to 0, so a test for higher-order terms has to look at single entries;
// a check on the sum of the biases would call this expression constant.
TEST(Expression, HigherOrderTermsThatCancelInSumAreStillTerms) {
  Vars f(Vtype::Binary);
  Expression e(f.env);
  e.add_higher_order(std::vector<VarId>{0, 1, 2}, 1.0);
  e.add_higher_order(std::vector<VarId>{0, 1, 3}, -1.0);
  EXPECT_EQ(e.degree(), 3u);
  EXPECT_TRUE(e.has_higher_order());
  EXPECT_FALSE(e.is_constant());
  EXPECT_EQ(e.items().size(), 2u);
  // The sample sets variable 3 to 0, so only the term 0-1-2 contributes: 1·1 + (-1)·0 = 1.
  EXPECT_EQ(e.evaluate_sample_quick(std::vector<double>{1, 1, 1, 0}), 1.0);
  e.add_higher_order(std::vector<VarId>{0, 1, 2, 3}, 2.0);
  EXPECT_EQ(e.degree(), 4u);
}

TEST(Expression, ChangesMakeStoresOnlyForTerms) {
  Vars f;
  Expression e(f.env);
  // A zero bias on an id or pair that has no entry yet must leave the stores as they were; the
  // quadratic store is not even created.
  e.add_linear(f.x.id(), 0.0);
  e.add_quadratic(f.x.id(), f.y.id(), 0.0);
  EXPECT_TRUE(e.linear_store().empty());
  EXPECT_FALSE(e.quadratic_store().has_value());
  e.add_higher_order(std::vector<VarId>{2, 0, 1}, 0.0);  // a zero higher-order term is entered
  ASSERT_TRUE(e.higher_order_store().has_value());
  EXPECT_EQ(e.higher_order_store()->size(), 1u);
  EXPECT_FALSE(e.has_higher_order());

  // Adding an expression to itself doubles it; clearing keeps the offset.
  e.set_offset(1.5);
  e.add_linear(f.x.id(), 2.0);
  e.add_quadratic(f.y.id(), f.x.id(), -1.0);
  // The ids come in another order than in the zero term above but reach the same entry, so its
  // bias goes from 0 to 4 and no second entry appears.
  e.add_higher_order(std::vector<VarId>{1, 2, 0}, 4.0);
  // Source and target are the same object here, so the addition must not be disturbed by its own
  // writes. The offset takes part too: 1.5 becomes 3.
  e.add_terms(e);
  EXPECT_EQ(walk(e), (Walk{{{0}, 4.0}, {{0, 1}, -2.0}, {{0, 1, 2}, 8.0}, {{}, 3.0}}));
  e.negate();
  e.scale(0.5);
  // Negating and scaling by 0.5 reach the offset as well: 3 becomes -3, then -1.5, just as the
  // cubic bias goes from 8 through -8 to -4.
  EXPECT_EQ(walk(e), (Walk{{{0}, -2.0}, {{0, 1}, 1.0}, {{0, 1, 2}, -4.0}, {{}, -1.5}}));
  e.clear_terms();
  EXPECT_EQ(walk(e), (Walk{{{}, -1.5}}));
  // Clearing takes the optional stores back to absent, not merely to empty, a difference that
  // same_terms can see.
  EXPECT_FALSE(e.quadratic_store().has_value() || e.higher_order_store().has_value());
  EXPECT_EQ(error_of([&] { e.add_terms(Expression(Vars().env)); }), "different environments encountered");
}

TEST(Expression, FromDenseQuadratic) {
  ArcEnv env;
  env.insert("a", Vtype::Binary, std::nullopt);
  env.insert("b", Vtype::Binary, std::nullopt);
  // The matrix is read row by row. Diagonal cells 1 and -2 become linear biases, and the mirrored
  // cells 0.5 and 0.5 are summed into one pair bias of 1.
  Expression e = Expression::from_dense_quadratic(std::vector<double>{1, 0.5, 0.5, -2}, 2, std::nullopt, env);
  EXPECT_EQ(e.linear(0), 1.0);
  EXPECT_EQ(e.linear(1), -2.0);
  EXPECT_EQ(e.quadratic(1, 0), 1.0);
  // The mirrored cells 1 and -1 sum to 0, so no pair is entered, yet the quadratic store itself
  // exists.
  Expression cancel = Expression::from_dense_quadratic(std::vector<double>{0, 1, -1, 0}, 2, std::nullopt, env);
  EXPECT_TRUE(cancel.linear_store().empty());
  ASSERT_TRUE(cancel.quadratic_store().has_value());
  EXPECT_TRUE(cancel.quadratic_store()->empty());
  Expression none = Expression::from_dense_quadratic({}, 0, 4.0, env);
  EXPECT_EQ(none.offset(), 4.0);
  EXPECT_FALSE(none.same_terms(Expression(env)));  // an empty store is not an absent one
  EXPECT_EQ(error_of([&] { Expression::from_dense_quadratic(std::vector<double>{1, 2, 3}, 2, std::nullopt, env); }),
            "internal Tessaro error: 'dense matrix of dimension 2 needs 4 values, 3 given'");
}

// Each row of a random matrix counted, reserved and appended at once reads as the same matrix
// added pair by pair: the same rows (none for a row whose sums are all zero), columns and bias
// bits (NaN, -0.0 and sums that cancel among them), and a settled store.
TEST(Expression, FromDenseQuadraticAsTermByTerm) {
  // The constant seed makes the matrices the same on each run, so a failing round can be repeated.
  std::mt19937_64 rng(17);
  // Opposite values such as 1.5 and -1.5 let mirrored cells cancel; the signed zeros and the NaN
  // test that bias bits survive.
  const double cells[] = {0.0, -0.0, 1.5, -1.5, 0.25, std::numeric_limits<double>::quiet_NaN(), -3.0, 3.0};
  using Entry = std::tuple<std::uint32_t, std::uint32_t, std::uint64_t>;
  // Lists a store as (row, column, bias bits). Bits are compared because NaN never equals itself
  // and -0.0 equals 0.0, so comparing doubles would reject equal stores and accept different ones.
  const auto entries = [](const Expression& e) {
    std::vector<Entry> out;
    for (const auto& term : e.linear_store().terms()) {
      out.emplace_back(term.idx, term.idx, std::bit_cast<std::uint64_t>(term.bias));
    }
    if (!e.quadratic_store()) return out;  // as an empty one: both make no row
    for (const auto& row : e.quadratic_store()->rows()) {
      out.emplace_back(row.idx, row.idx, 0);  // the row itself, also when it holds nothing
      for (const auto& column : row.neighborhood.terms()) {
        out.emplace_back(row.idx, column.idx, std::bit_cast<std::uint64_t>(column.bias));
      }
    }
    return out;
  };
  for (int round = 0; round < 60; ++round) {
    const std::size_t n = 1 + rng() % 70;
    ArcEnv env;
    for (std::size_t k = 0; k < n; ++k) env.insert("x" + std::to_string(k), Vtype::Binary, std::nullopt);
    std::vector<double> m(n * n);
    // Sparse, half full and full rows.
    const std::uint64_t zeros = rng() % 3;
    // With zeros at 0, 1 or 2, none, about a third or about two thirds of the cells are forced to
    // 0.0. The others are drawn from the table, which holds two zeros itself.
    for (double& cell : m) cell = rng() % 3 < zeros ? 0.0 : cells[rng() % std::size(cells)];
    Expression pairwise(env);
    for (std::size_t i = 0; i < n; ++i) {
      pairwise.add_linear(static_cast<VarId>(i), m[i * n + i]);
      for (std::size_t j = i + 1; j < n; ++j) {
        const double s = m[i * n + j] + m[j * n + i];
        // Skipping zero sums keeps the pairwise side from making rows that the dense build leaves
        // out. A NaN sum passes this test, since NaN != 0.0 is true, and so is added.
        if (s != 0.0) pairwise.add_quadratic(static_cast<VarId>(i), static_cast<VarId>(j), s);
      }
    }
    // The pairwise side needs an explicit settle before its store is read; the dense build has to
    // return settled by itself, as asserted below.
    pairwise.settle();
    const Expression dense = Expression::from_dense_quadratic(m, n, std::nullopt, env);
    ASSERT_TRUE(dense.settled());
    // The store must exist even when there is nothing to put in it, as with n = 1, where no pair
    // is possible.
    ASSERT_TRUE(dense.quadratic_store().has_value());
    EXPECT_EQ(entries(dense), entries(pairwise)) << "round " << round << ", n " << n;
  }
}

TEST(Expression, StructuralAndContentEquality) {
  Vars f(Vtype::Binary);
  Expression x1(f.env), x2(f.env);
  x1.add_linear(f.x.id(), 1.0);
  x2.add_linear(f.x.id(), 1.0);
  x1.set_offset(1.0);
  x2.set_offset(2.0);
  EXPECT_TRUE(x1.same_terms(x2));  // the offset is not compared
  EXPECT_FALSE(x1.equal_contents(x2));

  Vars g(Vtype::Binary);  // the same terms on another environment
  Expression gx(g.env);
  gx.add_linear(g.x.id(), 1.0);
  gx.set_offset(1.0);
  // same_terms requires the same environment, whereas equal_contents can match expressions that
  // live on different ones.
  EXPECT_FALSE(x1.same_terms(gx));
  EXPECT_TRUE(x1.equal_contents(gx));

  Expression x(f.env);
  x.add_linear(f.x.id(), 1.0);
  Expression x5 = x;
  x5.set_offset(5.0);
  // equal_contents is directional: what the left side holds must be found on the right. The left
  // offset of 0 asks for nothing, so 5 on the right is accepted, but a left offset of 5 is not met
  // by 0. The extra linear term of xy below behaves the same way.
  EXPECT_TRUE(x.equal_contents(x5));
  EXPECT_FALSE(x5.equal_contents(x));
  Expression xy = x;
  xy.add_linear(f.y.id(), 1.0);
  EXPECT_TRUE(x.equal_contents(xy));
  EXPECT_FALSE(xy.equal_contents(x));

  ArcEnv lacking;
  lacking.insert("y", Vtype::Binary, std::nullopt);
  Expression ly(lacking);
  EXPECT_FALSE(x.equal_contents(ly));

  Expression nan(f.env);
  nan.add_linear(f.x.id(), std::nan(""));
  // NaN differs from itself, so even an expression compared with itself is unequal; a shortcut on
  // object identity would break this.
  EXPECT_FALSE(nan.same_terms(nan));

  // contains compares ids only.
  EXPECT_TRUE(x.contains(g.x));
}

TEST(Expression, DeepCloneMany) {
  // The counter shows whether an environment was made: an empty list must return before any copy.
  const auto before = ENV_COUNTER.load();
  EXPECT_TRUE(Expression::deep_clone_many({}).empty());
  EXPECT_EQ(ENV_COUNTER.load(), before);

  Vars f(Vtype::Binary);
  Expression a(f.env), b(f.env);
  a.add_linear(0, 1.0);
  b.add_linear(1, 2.0);
  std::vector<const Expression*> both = {&a, &b};
  std::vector<Expression> copies = Expression::deep_clone_many(both);
  ASSERT_EQ(copies.size(), 2u);
  // Both copies must share one new environment, so that they can still be combined with each
  // other, and that environment must not be the source's.
  EXPECT_TRUE(copies[0].env().same(copies[1].env()));
  EXPECT_NE(copies[0].env_id(), f.env.id());
  EXPECT_TRUE(a.equal_contents(copies[0]));

  Vars g(Vtype::Binary);
  Expression other(g.env);
  std::vector<const Expression*> mixed = {&a, &other};
  EXPECT_EQ(error_of([&] { Expression::deep_clone_many(mixed); }), "different environments encountered");
}

// The first environment's copy is made before the checks: a call that fails uses one id.
TEST(Expression, DeepCloneManyUsesAnIdAlsoWhenItFails) {
  Vars f(Vtype::Binary), g(Vtype::Binary);
  Expression a(f.env), other(g.env);
  std::vector<const Expression*> mixed = {&a, &other};
  // Read only after both environments exist, so that the difference measures the failing call
  // alone.
  const auto before = ENV_COUNTER.load();
  EXPECT_EQ(error_of([&] { Expression::deep_clone_many(mixed); }), "different environments encountered");
  EXPECT_EQ(ENV_COUNTER.load(), before + 1);
}

TEST(Expression, DebugText) {
  Vars f(Vtype::Binary);
  Expression e(f.env);
  e.set_offset(1.0);
  e.add_linear(1, 2.0);
  // The ids 3, 1, 1 are sorted into the key "1-1-3" with the repeat kept, while num_vars counts
  // the distinct ids 1 and 3.
  e.add_higher_order(std::vector<VarId>{3, 1, 1}, -0.5);
  EXPECT_EQ(tessaro_io::format_debug(e),
            "Expression { envidx: " + std::to_string(f.env.id()) +
                ", offset: 1.0, linear: Linear { biases: [OneVarTerm { idx: 1, bias: 2.0 }] }, quadratic: None, "
                "higher_order: Some(HigherOrder { entries: {\"1-1-3\": -0.5} }), num_vars: 2 }");
}

TEST(Expression, Evaluation) {
  Vars f(Vtype::Binary);
  // 2 + 3x - 4xy + 0.5xyz
  Expression e(f.env);
  e.set_offset(2.0);
  e.add_linear(0, 3.0);
  e.add_quadratic(0, 1, -4.0);
  e.add_higher_order(std::vector<VarId>{0, 1, 2}, 0.5);
  // With y = 0 both products vanish: 2 + 3 = 5. The next sample has all three at 1: 2 + 3 - 4 +
  // 0.5 = 1.5.
  EXPECT_EQ(e.evaluate_sample_quick(std::vector<double>{1, 0, 1, 0}), 5.0);
  EXPECT_EQ(e.evaluate_sample_quick(std::vector<double>{1, 1, 1, 0}), 1.5);

  Expression n(f.env);  // 2·n·n·m with n = 3, m = 2
  n.add_higher_order(std::vector<VarId>{0, 0, 1}, 2.0);
  // A repeated id multiplies once per occurrence: 2·3·3·2 = 36. The values 3 and 2 are not checked
  // against the Binary type.
  EXPECT_EQ(n.evaluate_sample_quick(std::vector<double>{3, 2}), 36.0);

  Expression zero(f.env);  // 0·x with x = inf is NaN
  zero.add_linear(0, 1.0);
  // The cancelled entry is still multiplied by its value during evaluation, so an infinite value
  // yields NaN rather than 0.
  zero.add_linear(0, -1.0);
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  constexpr std::uint64_t kOneNan = 0x7ff8000000000000;  // the positive quiet NaN
  EXPECT_EQ(bits(zero.evaluate_sample_quick(std::vector<double>{INFINITY})), kOneNan);
  // Every NaN value is the one NaN, whichever NaNs the sum meets.
  Expression sum(f.env);
  for (VarId id = 0; id < 3; ++id) sum.add_linear(id, 1.0);
  // The samples produce NaN in two ways, by inf + (-inf) inside the sum and by NaN inputs of
  // either sign in different positions; neither sign nor order may show in the result.
  const std::vector<std::vector<double>> nan_samples = {
      {INFINITY, -INFINITY, NAN}, {INFINITY, -INFINITY, -NAN}, {-NAN, NAN, 1.0}, {NAN, -NAN, 1.0}, {1.0, 2.0, -NAN}};
  for (const auto& sample : nan_samples) EXPECT_EQ(bits(sum.evaluate_sample_quick(sample)), kOneNan);

  // The term 0-1-2 needs a third value, so a sample of length 2 must end in an error naming index
  // 2 instead of a read past its end.
  EXPECT_EQ(error_of([&] { e.evaluate_sample_quick(std::vector<double>{1, 1}); }),
            "index out of bounds: 2, sample length is 2");

  // A variable's value lies within its bounds, whatever its type.
  Kinds k;
  struct Case {
    const VarRef& var;
    double value;
    bool inside;
  };
  // Values strictly between the bounds count as inside even if fractional. NaN must be outside,
  // which a test written as "below lower or above upper" would miss, since both comparisons are
  // false for NaN.
  const std::vector<Case> cases = {
      {k.b, 0.0, true},   {k.b, 0.5, true},   {k.b, 1.0, true},           {k.b, 1.5, false},
      {k.r, 1e300, true}, {k.r, -0.1, false}, {k.r, std::nan(""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.var.name() + " " + std::to_string(c.value));
    EXPECT_EQ(c.var.evaluate(c.value), c.inside);
  }
}

// Several expressions, on one environment or two, against each expression's own walk with the
// repeats of the same (environment, id) dropped: same variables in the same order, same vtypes,
// and a removed variable reported by its id whichever expression holds it first.
TEST(Expression, DistinctVarsOfSeveralExpressionsKeepEachWalksOrder) {
  std::mt19937 rng(7);
  const Vtype vtypes[] = {Vtype::Binary, Vtype::Spin, Vtype::Integer, Vtype::Real};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    ArcEnv envs[2];
    std::vector<VarRef> vars[2];
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < 30; ++i) {
        vars[k].push_back(envs[k].insert("v" + std::to_string(i), i == 0 ? Vtype::Binary : vtypes[rng() % 4], std::nullopt));
      }
      envs[k].insert_inverted(vars[k][0]);  // id 30, never listed
    }
    std::vector<Expression> expressions;
    for (int k = 0; k < 6; ++k) {
      // Even rounds put all six expressions on the first environment; odd rounds choose one at
      // random for each expression.
      Expression e(envs[round % 2 == 0 ? 0 : rng() % 2]);
      for (int t = 0; t < 4; ++t) {
        // Only a can be 30, the inverted partner, so partner ids turn up in linear, quadratic and
        // higher-order terms alike.
        const VarId a = rng() % 31, b = rng() % 30, c = rng() % 30;
        e.add_linear(a, 1.0);
        e.add_quadratic(a, b, 2.0);
        if (t == 0) e.add_higher_order(std::vector<VarId>{a, b, c}, 3.0);
      }
      e.settle();
      expressions.push_back(std::move(e));
    }
    // Runs after the expressions are built, so their terms may still hold the removed id. Rounds
    // 3, 11, ... remove from the first environment and rounds 7, 15, ... from the second; id 0,
    // which has the partner, is never chosen.
    if (round % 4 == 3) {
      const int k = round % 8 == 3 ? 0 : 1;
      envs[k].remove(vars[k][1 + rng() % 29]);
    }
    // Pointers are taken only once the vector is complete, because push_back may move its
    // elements.
    std::vector<const Expression*> pointers;
    for (const Expression& e : expressions) pointers.push_back(&e);

    // Ids repeat across the two environments, so a variable is identified by environment and id
    // together. The linear search keeps the order of first appearance, which a set would lose.
    std::vector<std::pair<EnvId, VarId>> expected;
    std::vector<Vtype> expected_vtypes;
    std::string expected_error;
    try {
      for (const Expression& e : expressions) {
        for (const VarRef& v : e.vars()) {
          if (std::find(expected.begin(), expected.end(), std::pair{e.env_id(), v.id()}) == expected.end()) {
            expected.emplace_back(e.env_id(), v.id());
          }
        }
        for (Vtype vtype : e.vtypes()) {
          if (std::find(expected_vtypes.begin(), expected_vtypes.end(), vtype) == expected_vtypes.end()) {
            expected_vtypes.push_back(vtype);
          }
        }
      }
    } catch (const TessaroError& error) {
      expected_error = error.what();
    }
    // A removed variable that no expression uses causes no error, and the round goes on to the
    // normal comparison. Otherwise both functions must fail with the message of the first
    // expression that fails alone.
    if (!expected_error.empty()) {
      EXPECT_EQ(error_of([&] { distinct_vars(pointers); }), expected_error);
      EXPECT_EQ(error_of([&] { distinct_vtypes(pointers); }), expected_error);
      continue;
    }
    std::vector<std::pair<EnvId, VarId>> got;
    for (const VarRef& v : distinct_vars(pointers)) got.emplace_back(v.env().id(), v.id());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(distinct_vtypes(pointers), expected_vtypes);
  }
}

// The first id the environment lacks, in the order of the variable walk: over environments with
// and without gaps, ids missing among the linear terms, rows, columns and higher-order terms.
TEST(Expression, FirstMissingIdIsTheFirstOfTheWalk) {
  std::mt19937 rng(5);
  // Ids run to 8 but the environment only has 0 to 5, so 6, 7 and 8 are missing in any round.
  std::uniform_int_distribution<VarId> id(0, 8);
  std::uniform_int_distribution<int> count(0, 4);
  for (int round = 0; round < 600; ++round) {
    ArcEnv env;
    std::vector<VarRef> vars;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) vars.push_back(env.insert(name, Vtype::Integer, std::nullopt));
    // Rounds alternate between no removal, a gap in the middle (id 2) and a removal at the end (id
    // 5).
    if (round % 3 != 0) env.remove(vars[round % 3 == 1 ? 2 : 5]);
    Expression e(env);
    for (int k = count(rng); k > 0; --k) e.add_linear(id(rng), 1.0);
    for (int k = 2 * count(rng); k > 0; --k) e.add_quadratic(id(rng), id(rng), k % 3 == 0 ? 0.0 : 1.0);
    for (int k = count(rng) / 2; k > 0; --k) e.add_higher_order(std::vector<VarId>{id(rng), id(rng), id(rng)}, 1.0);
    e.settle();
    std::optional<VarId> expected;
    {
      // The inner block ends the read access before first_missing_id is called on the same
      // environment.
      const auto read = env.read();
      // Keeps the first candidate that the lookup does not find; if none is missing, expected
      // stays empty and first_missing_id must return an empty optional too.
      e.for_each_candidate([&](VarId v) {
        if (!expected && read->find(v) == nullptr) expected = v;
      });
    }
    EXPECT_EQ(e.first_missing_id(), expected) << "round " << round;
  }
}

TEST(Expression, RemovedVariableIsReportedNeverReadOutOfBounds) {
  Vars f(Vtype::Binary);
  Expression e(f.env);
  e.add_linear(f.x.id(), 1.0);
  e.add_quadratic(f.y.id(), f.z.id(), 2.0);
  e.add_higher_order(std::vector<VarId>{1, 2, 3}, 3.0);
  // From here id 2 is still in the quadratic and cubic terms but no longer in the environment.
  // Listing variables or types must fail, while counting, degree, walking and evaluation only need
  // ids and go on working.
  f.env.remove(f.z);
  const std::string gone = "variable does not exist: 2";
  EXPECT_EQ(error_of([&] { e.vars(); }), gone);
  EXPECT_EQ(error_of([&] { e.vtypes(); }), gone);
  EXPECT_EQ(e.num_variables(), 4u);
  EXPECT_TRUE(e.contains(f.z));
  EXPECT_EQ(e.degree(), 3u);
  EXPECT_TRUE(e.same_terms(e));
  // Comparing contents has to resolve the variables, so with one removed the expression does not
  // even equal itself, although same_terms, which compares ids, holds.
  EXPECT_FALSE(e.equal_contents(e));
  EXPECT_NE(tessaro_io::format_debug(e).find("num_vars: 4"), std::string::npos);
  EXPECT_EQ(e.items().size(), 3u);
  // The removed variable still takes its value from the sample: 1 + 2 + 3 = 6.
  EXPECT_EQ(e.evaluate_sample_quick(std::vector<double>{1, 1, 1, 1}), 6.0);
  EXPECT_EQ(error_of([&] { f.z.evaluate(0.0); }), gone);
}

}  // namespace
