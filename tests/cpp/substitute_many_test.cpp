// Substitution of many variables in one sweep, against substitution pair after pair where no
// replacement holds a replaced variable, and every pair at once where one does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/model.hpp"
#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "support.hpp"

namespace {

using namespace tessaro_core;
using Pairs = std::vector<std::pair<VarRef, Expression>>;

// A random model with integer coefficients in [-4, 4]: binaries (some with their inverted
// partner), spins and small integers; linear, quadratic and cubic terms in the objective and in
// four constraints of each comparator; and a plan of substitutions (which ids, by what) whose
// replacements use new variables and variables that are not replaced.
struct RandomCase {
  Model model;
  std::vector<VarId> replaced;
  // Per replaced id: (offset, [(coefficient, id)...], optional quadratic (coefficient, id, id)).
  struct Plan {
    int offset;
    std::vector<std::pair<int, VarId>> linear;
    std::vector<std::pair<int, std::pair<VarId, VarId>>> quadratic;
  };
  std::vector<Plan> plans;

  explicit RandomCase(std::uint32_t seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<VarId> ids;
    const int n = pick(3, 8);
    for (int k = 0; k < n; ++k) {
      const std::string name = "v" + std::to_string(k);
      const int kind = pick(0, 3);
      if (kind == 0) {
        VarRef b = model.add_var(name, Vtype::Binary, std::nullopt);
        ids.push_back(b.id());
        if (pick(0, 1) == 1) ids.push_back((~b).id());
      } else if (kind == 1) {
        ids.push_back(model.add_var(name, Vtype::Spin, std::nullopt).id());
      } else {
        ids.push_back(model.add_var(name, Vtype::Integer, tessaro_types::LazyBounds{-1.0, 2.0}).id());
      }
    }
    const auto expression = [&] {
      Expression e(model.environment());
      e.add_offset(pick(-4, 4));
      for (int t = pick(1, 6); t > 0; --t) {
        const VarRef a(model.environment(), ids[pick(0, static_cast<int>(ids.size()) - 1)]);
        const VarRef b(model.environment(), ids[pick(0, static_cast<int>(ids.size()) - 1)]);
        const VarRef c(model.environment(), ids[pick(0, static_cast<int>(ids.size()) - 1)]);
        const double coef = pick(-4, 4);
        // The product rules leave an inverted binary twice in a cubic term unreduced (~x ~x y),
        // which pair-after-pair substitution may merge on the way and the sweep does not:
        // such terms are left out.
        const bool twice = (a.id() == c.id() || b.id() == c.id()) && c.vtype() == Vtype::InvertedBinary;
        switch (twice ? 1 : pick(0, 2)) {
          case 0: e += coef * a; break;
          case 1: e += coef * (a * b); break;
          default: e += coef * (a * b * c); break;
        }
      }
      return e;
    };
    model.set_objective(expression());
    for (int k = 0; k < 4; ++k) {
      const Comparator comparator = static_cast<Comparator>(k % 3);
      model.constraints().add_constraint(Constraint(expression(), pick(-3, 3), comparator, "k" + std::to_string(k)));
    }
    // Fresh variables for the replacements, and a random half of the old ones replaced.
    std::vector<VarId> fresh;
    fresh.push_back(model.add_var("nb", Vtype::Binary, std::nullopt).id());
    fresh.push_back(model.add_var("ns", Vtype::Spin, std::nullopt).id());
    fresh.push_back(model.add_var("ni", Vtype::Integer, tessaro_types::LazyBounds{0.0, 3.0}).id());
    std::vector<VarId> kept;
    for (VarId id : ids) (pick(0, 1) == 1 ? replaced : kept).push_back(id);
    // Pair after pair, a replacement holding the partner of a replaced variable meets it under the
    // partner rule (x ~x = 0); in one sweep the two never meet. Such replacements are left out.
    for (VarId id : kept) {
      const Variable& variable = (*model.environment().read())[id];
      if (variable.vtype != Vtype::InvertedBinary && !variable.inverted) fresh.push_back(id);
    }
    for (std::size_t k = 0; k < replaced.size(); ++k) {
      Plan plan{pick(-3, 3), {}, {}};
      for (int t = pick(1, 3); t > 0; --t) {
        plan.linear.emplace_back(pick(-3, 3), fresh[pick(0, static_cast<int>(fresh.size()) - 1)]);
      }
      if (pick(0, 2) == 0) {
        plan.quadratic.push_back({pick(-2, 2),
                                  {fresh[pick(0, static_cast<int>(fresh.size()) - 1)],
                                   fresh[pick(0, static_cast<int>(fresh.size()) - 1)]}});
      }
      plans.push_back(std::move(plan));
    }
  }

  // The pairs on `env`, a copy of the model's environment or that environment itself.
  Pairs pairs(const ArcEnv& env) const {
    Pairs out;
    for (std::size_t k = 0; k < replaced.size(); ++k) {
      Expression e(env);
      e.add_offset(plans[k].offset);
      for (const auto& [coef, id] : plans[k].linear) e += coef * VarRef(env, id);
      for (const auto& [coef, ids] : plans[k].quadratic) e += coef * (VarRef(env, ids.first) * VarRef(env, ids.second));
      out.emplace_back(VarRef(env, replaced[k]), std::move(e));
    }
    return out;
  }
};

bool same_contents(const Model& a, const Model& b) { return a.equal_contents(b) && b.equal_contents(a); }

TEST(SubstituteMany, EqualsPairAfterPairOnRandomModels) {
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    const RandomCase c(seed);
    Model one_by_one = c.model.deep_clone();
    // Pair after pair in the objective and the left-hand sides, each replaced variable removed; a
    // replaced binary's partner without a pair of its own follows as 1 - the replacement.
    Pairs listed = c.pairs(one_by_one.environment());
    const std::size_t explicit_pairs = listed.size();
    for (std::size_t k = 0; k < explicit_pairs; ++k) {
      const VarRef& var = listed[k].first;
      const std::optional<VarId> partner = (*one_by_one.environment().read())[var.id()].inverted;
      if (var.vtype() != Vtype::Binary || !partner) continue;
      const bool own = std::any_of(listed.begin(), listed.end(), [&](const auto& p) { return p.first.id() == *partner; });
      if (!own) listed.emplace_back(VarRef(one_by_one.environment(), *partner), 1.0 - listed[k].second);
    }
    for (const auto& [var, replacement] : listed) {
      one_by_one.objective() = one_by_one.objective().substitute(var, replacement);
      one_by_one.constraints().substitute(var, replacement);
      one_by_one.environment().remove(var);
    }
    Model swept = c.model.deep_clone();
    swept.substitute_many(c.pairs(swept.environment()));
    EXPECT_TRUE(same_contents(one_by_one, swept));

    // Expressions and collections alike, without touching the environment.
    Model alone = c.model.deep_clone();
    const Pairs pairs = alone.environment().vars().empty() ? Pairs{} : c.pairs(alone.environment());
    Expression objective = alone.objective();
    for (const auto& [var, replacement] : pairs) objective = objective.substitute(var, replacement);
    EXPECT_TRUE(objective.equal_contents(alone.objective().substitute_many(pairs)));
    EXPECT_TRUE(alone.objective().substitute_many(pairs).equal_contents(objective));
    ConstraintCollection collection = alone.constraints();
    collection.substitute_many(pairs);
    ConstraintCollection expected = alone.constraints();
    for (const auto& [var, replacement] : pairs) expected.substitute(var, replacement);
    EXPECT_TRUE(collection.equal_contents(expected) && expected.equal_contents(collection));
    EXPECT_EQ(alone.environment().num_variables(), c.model.environment().num_variables());
  }
}

// x, y binary, s spin, i integer; objective 2xy + 3s - i, constraint x + s*i <= 2.
struct Small {
  Model model;
  VarRef x = model.add_var("x", Vtype::Binary, std::nullopt);
  VarRef y = model.add_var("y", Vtype::Binary, std::nullopt);
  VarRef s = model.add_var("s", Vtype::Spin, std::nullopt);
  VarRef i = model.add_var("i", Vtype::Integer, tessaro_types::LazyBounds{0.0, 3.0});
  Small() {
    model.set_objective(2.0 * (x * y) + 3.0 * s - i);
    model.constraints().add_constraint(Constraint(x + s * i, 2.0, Comparator::Le, "c"));
  }
};

TEST(SubstituteMany, ReplacesAndRemovesOrKeeps) {
  for (const bool keep : {false, true}) {
    Small m;
    const VarRef t = m.model.add_var("t", Vtype::Binary, std::nullopt);
    // A left-hand side whose only entry of x sums to zero: no term to substitute, yet the entry
    // must not outlive x.
    m.model.constraints().add_constraint(Constraint(m.x - m.x + m.y, 1.0, Comparator::Le, "zero"));
    const Pairs pairs{{m.x, 1.0 - t}, {m.s, 1.0 - 2.0 * t}};
    m.model.substitute_many(pairs, keep);
    EXPECT_EQ(m.model.constraints().get("zero").lhs().linear_store().size(), 1u);
    EXPECT_EQ(error_of([&] { m.model.vars(); }), "");
    // 2(1 - t)y + 3(1 - 2t) - i and (1 - t) + (1 - 2t)i.
    const Expression& o = m.model.objective();
    EXPECT_EQ(o.offset(), 3.0);
    EXPECT_EQ(o.linear(m.y.id()), 2.0);
    EXPECT_EQ(o.linear(t.id()), -6.0);
    EXPECT_EQ(o.quadratic(t.id(), m.y.id()), -2.0);
    const Expression& lhs = m.model.constraints().get("c").lhs();
    EXPECT_EQ(lhs.linear(m.i.id()), 1.0);
    EXPECT_EQ(lhs.quadratic(t.id(), m.i.id()), -2.0);
    EXPECT_EQ(lhs.offset(), 1.0);
    EXPECT_EQ(m.model.environment().contains("x"), keep);
    EXPECT_EQ(m.model.environment().contains("s"), keep);
    EXPECT_TRUE(m.model.environment().contains("y"));
  }
}

TEST(SubstituteMany, AFailureChangesNothing) {
  Small m;
  const VarRef gone = m.model.add_var("gone", Vtype::Binary, std::nullopt);
  m.model.environment().remove(gone);
  Vars other;
  const VarRef t = m.model.add_var("t", Vtype::Binary, std::nullopt);
  Expression holds_gone(m.model.environment());
  holds_gone.add_linear(gone.id(), 1.0);
  const Model before = m.model;
  const std::size_t count = m.model.environment().num_variables();
  const std::vector<std::pair<std::string, Pairs>> failing{
      // The objective is done when the left-hand side's product meets the removed variable.
      {"variable does not exist: 4", {{m.x, 1.0 - t}, {m.i, holds_gone}}},
      {"variable does not exist: 4", {{m.x, 1.0 - t}, {gone, 1.0 - t}}},
      {"variable does not exist: 0", {{m.x, 1.0 - t}, {m.x, Expression::from_var(t)}}},
      {"different environments encountered", {{m.x, 1.0 - t}, {m.y, 1.0 - other.x}}},
      {"different environments encountered", {{m.x, 1.0 - t}, {other.y, 1.0 - t}}},
  };
  for (const auto& [text, pairs] : failing) {
    EXPECT_EQ(error_of([&] { m.model.substitute_many(pairs); }), text);
    EXPECT_TRUE(m.model == before);
    EXPECT_TRUE(m.model.equal_contents(before) && before.equal_contents(m.model));
    EXPECT_EQ(m.model.environment().num_variables(), count);
  }
  // A variable named twice with the keep option: its later pairs change nothing.
  m.model.substitute_many(Pairs{{m.x, 1.0 - t}, {m.x, Expression::from_var(t)}}, true);
  EXPECT_EQ(m.model.objective().quadratic(t.id(), m.y.id()), -2.0);
}

TEST(SubstituteMany, EveryPairAtOnceOnTheModelAsItWas) {
  // Objective 2xy + 3s - i, row x + s i <= 2.
  {
    // x and y exchanged; s shifted by itself: each replaced variable a replacement holds stays.
    Small m;
    m.model.substitute_many(Pairs{{m.x, Expression::from_var(m.y)}, {m.y, Expression::from_var(m.x)},
                                  {m.s, m.s + 1.0}, {m.i, 2.0 * m.x}});
    const Expression& o = m.model.objective();
    EXPECT_EQ(o.quadratic(m.x.id(), m.y.id()), 2.0);
    EXPECT_EQ(o.linear(m.s.id()), 3.0);
    EXPECT_EQ(o.linear(m.x.id()), -2.0);
    EXPECT_EQ(o.offset(), 3.0);
    const Expression& lhs = m.model.constraints().get("c").lhs();
    // y + (s + 1) 2x = y + 2 s x + 2x.
    EXPECT_EQ(lhs.linear(m.y.id()), 1.0);
    EXPECT_EQ(lhs.linear(m.x.id()), 2.0);
    EXPECT_EQ(lhs.quadratic(m.x.id(), m.s.id()), 2.0);
    EXPECT_TRUE(m.model.environment().contains("x") && m.model.environment().contains("y") &&
                m.model.environment().contains("s"));
    EXPECT_FALSE(m.model.environment().contains("i"));
  }
  {
    // A binary with its partner in use: y := ~y makes ~y the complement 1 - ~y, so 3y + 2~y
    // becomes 3~y + 2(1 - ~y) = ~y + 2, and both stay.
    Small m;
    const VarRef inv = ~m.y;
    m.model.set_objective(3.0 * m.y + 2.0 * inv);
    m.model.substitute_many(Pairs{{m.y, Expression::from_var(inv)}});
    EXPECT_EQ(m.model.objective().linear(inv.id()), 1.0);
    EXPECT_EQ(m.model.objective().linear(m.y.id()), 0.0);
    EXPECT_EQ(m.model.objective().offset(), 2.0);
    EXPECT_TRUE(m.model.environment().contains("y") && m.model.environment().contains("~y"));
    // y := 1 - t takes the partner along (~y := t), and both leave.
    const VarRef t = m.model.add_var("t", Vtype::Binary, std::nullopt);
    m.model.substitute_many(Pairs{{m.y, 1.0 - t}});
    EXPECT_EQ(m.model.objective().linear(t.id()), 1.0);
    EXPECT_EQ(m.model.objective().offset(), 2.0);
    EXPECT_FALSE(m.model.environment().contains("y") || m.model.environment().contains("~y"));
  }
}

}  // namespace
