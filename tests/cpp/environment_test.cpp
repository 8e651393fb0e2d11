/*
 * Pins what an environment promises about its variables: how ids are given, which names are
 * accepted, what a failed insert leaves behind, and how clones, partners, removals and locks
 * behave. ArcEnv hands out VarRef handles that look their variable up again on use, while
 * Environment, which read() and write() reach under a lock, works with bare ids. Failures are
 * compared as whole texts through error_of, so rewording a message breaks tests here. The
 * randomised tests use fixed seeds and check the name index against a plain std::map or against
 * single lookups.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/environment.hpp"
#include "core/var_ref.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"
#include "error_of.hpp"
#include "io/format.hpp"

namespace {

using namespace tessaro_core;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Bound;


// The ids come in the order vars() yields them, so comparing the result checks order as well as
// presence.
std::vector<VarId> ids_of(const ArcEnv& env) {
  std::vector<VarId> ids;
  for (const VarRef& v : env.vars()) ids.push_back(v.id());
  return ids;
}

TEST(Environment, IdsFollowCreationAndAreNeverReused) {
  ArcEnv first;
  ArcEnv second;
  // Environment ids are consecutive, and a clone takes a fresh one too. Both checks hold only
  // while nothing else in the process creates an environment in between.
  EXPECT_EQ(second.id(), first.id() + 1);
  EXPECT_EQ(first.deep_clone().id(), second.id() + 1);

  ArcEnv env;
  VarRef x = env.insert("x", Vtype::Binary, std::nullopt);
  VarRef y = env.insert("y", Vtype::Binary, std::nullopt);
  VarRef z = env.insert("z", Vtype::Binary, std::nullopt);
  EXPECT_EQ((std::vector<VarId>{x.id(), y.id(), z.id()}), (std::vector<VarId>{0, 1, 2}));
  env.remove(y);
  VarRef w = env.insert("w", Vtype::Binary, std::nullopt);
  // Removing y frees id 1, yet w gets 3: ids come from a counter that removals do not turn back.
  EXPECT_EQ(w.id(), 3u);
  EXPECT_EQ(ids_of(env), (std::vector<VarId>{0, 2, 3}));
  EXPECT_FALSE(env.contains("y"));
  // The freed name can be taken again, under a new id.
  EXPECT_EQ(env.insert("y", Vtype::Binary, std::nullopt).id(), 4u);
}

TEST(Environment, NamingRule) {
  const std::string first = "must start with an alphabetic character.";
  const std::string other = "must only contain alphanumeric characters, '_', ',', ')' or '('";
  struct Case {
    std::string name;
    std::string reason;  // empty: accepted
  };
  // The first character is judged by a stricter rule than the rest: '_' is fine in "x_1" but not
  // in "_x". The bytes c3 a9 are a UTF-8 encoded letter and fail in both positions, so letters
  // beyond ASCII do not count. "~x" is refused here although partners carry such names, which
  // keeps callers from taking a partner's name through insert.
  const std::vector<Case> cases = {
      {"x", ""}, {"x_1", ""}, {"q(1,2)", ""}, {"Ab,c", ""},
      {"", first}, {"1x", first}, {"\xc3\xa9x", first}, {"_x", first},
      {"x-y", other}, {"x y", other}, {"x\xc3\xa9", other}, {"~x", first},
  };
  // One environment serves all cases, so the accepted names must differ from each other; a repeat
  // would fail as taken instead.
  ArcEnv env;
  for (const Case& c : cases) {
    // Puts the name into any failure message, since all cases fail at the same source line.
    SCOPED_TRACE(c.name);
    const std::string error = error_of([&] { env.insert(c.name, Vtype::Real, std::nullopt); });
    if (c.reason.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error, "variable name '" + c.name + "' invalid: " + c.reason);
    }
  }
}

TEST(Environment, ChecksNameThenTakenThenBoundsAndChangesNothingOnFailure) {
  ArcEnv env;
  env.insert("x", Vtype::Binary, std::nullopt);
  // A fractional lower bound is invalid for an integer variable. The three inserts below all carry
  // it, so the message shows which check came first: the bounds are reported only for "y", whose
  // name is both valid and free.
  const LazyBounds bad{0.5, std::nullopt};
  EXPECT_EQ(error_of([&] { env.insert("x", Vtype::Integer, bad); }), "variable exists: x");
  EXPECT_EQ(error_of([&] { env.insert("1x", Vtype::Integer, bad); }),
            "variable name '1x' invalid: must start with an alphabetic character.");
  EXPECT_EQ(error_of([&] { env.insert("y", Vtype::Integer, bad); }),
            "invalid bounds: Invalid lower bound for integer variable.");
  EXPECT_EQ(env.num_variables(), 1u);
  // The new y gets id 1, right after x, so the failed inserts used up no id.
  EXPECT_EQ(env.insert("y", Vtype::Binary, std::nullopt).id(), 1u);
}

TEST(Environment, FallbackNames) {
  ArcEnv env;
  // Five fillers take ids 0 to 4 and put x at id 5. The assertion stops the test if that shifts,
  // because the suffixes expected below are pinned for this setup.
  for (const char* name : {"a", "b", "c", "d", "e"}) env.insert(name, Vtype::Binary, std::nullopt);
  VarRef x = env.insert("x", Vtype::Binary, std::nullopt);
  ASSERT_EQ(x.id(), 5u);
  // The suffix is added only when the plain name is taken. It is the same on a later call,
  // although "x_uw" and "fresh" were inserted meanwhile, which is why the repeat further down
  // collides.
  EXPECT_EQ(env.insert_with_fallback("x", Vtype::Binary, std::nullopt).name(), "x_uw");
  EXPECT_EQ(env.insert_with_fallback("fresh", Vtype::Binary, std::nullopt).name(), "fresh");
  // Errors of the first attempt other than a taken name are returned without a retry.
  EXPECT_EQ(error_of([&] { env.insert_with_fallback("1x", Vtype::Binary, std::nullopt); }),
            "variable name '1x' invalid: must start with an alphabetic character.");
  // A bounds object with both sides left open is not the same as std::nullopt: passing one at all
  // is an error for a binary.
  EXPECT_EQ(error_of([&] { env.insert_with_fallback("free", Vtype::Binary, LazyBounds{}); }),
            "invalid bounds: cannot set bounds for vtype Binary");
  // A taken suffixed name is reported, with no further retry.
  EXPECT_EQ(error_of([&] { env.insert_with_fallback("x", Vtype::Binary, std::nullopt); }),
            "variable exists: x_uw");
  // Numbers passed by the caller determine the suffix instead, so this call finds a free name
  // where the default suffix was already used.
  EXPECT_EQ(env.insert_with_fallback("x", Vtype::Binary, std::nullopt, std::vector<std::uint64_t>{1, 2, 3}).name(),
            "x_86Rf07");
}

TEST(Environment, LookupsAndSort) {
  ArcEnv env;
  env.insert("b", Vtype::Binary, std::nullopt);
  env.insert("c", Vtype::Spin, std::nullopt);
  env.insert("a", Vtype::Integer, std::nullopt);
  // Names are ordered by the id of their variable, not by the alphabet: b, c and a were created as
  // 0, 1 and 2.
  EXPECT_EQ(env.sort({"c", "a", "b"}), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(env.vtype_of("c"), Vtype::Spin);
  EXPECT_EQ(error_of([&] { env.lookup("y"); }), "variable does not exist: y");
  EXPECT_EQ(error_of([&] { env.read()->get(9); }), "variable does not exist: 9");
  // An unknown name is an ordinary TessaroError in lookup but an internal Fault in sort, so
  // callers of sort must pass existing names. error_of would not catch this one.
  EXPECT_THROW(env.sort({"nope"}), tessaro_error::Fault);
}

TEST(Environment, DeepCloneIsIndependent) {
  ArcEnv env;
  env.insert("x", Vtype::Binary, std::nullopt);
  ArcEnv copy = env.deep_clone();
  copy.insert("y", Vtype::Binary, std::nullopt);
  EXPECT_EQ(env.num_variables(), 1u);
  EXPECT_EQ(copy.num_variables(), 2u);
  // The clone carries on the id counter of its source: y took id 1 in the copy, so 2 is next
  // there.
  EXPECT_EQ(copy.read()->next_id(), 2u);
}

TEST(Environment, SummaryVouchesForEveryIdUntilAGapOrAPartner) {
  ArcEnv env;
  // With no variables there is no id to vouch for, not even 0.
  EXPECT_FALSE(env.summary().holds(0));
  const VarRef x = env.insert("x", Vtype::Binary, std::nullopt);
  const VarRef y = env.insert("y", Vtype::Binary, std::nullopt);
  EXPECT_TRUE(env.summary().holds(x.id()) && env.summary().holds(y.id()) && env.summary().unlinked());
  EXPECT_FALSE(env.summary().holds(2));  // never given out
  // Evaluated for its side effect: the first inversion creates the partner of x, which takes id 2.
  ~x;
  EXPECT_TRUE(env.summary().holds(2) && !env.summary().unlinked());
  ArcEnv copy = env.deep_clone();
  EXPECT_EQ(copy.summary().word(), env.summary().word());
  // y is a handle into env, so removing its counterpart needs a handle built on the copy from the
  // same id.
  copy.remove(VarRef(copy, y.id()));
  EXPECT_FALSE(copy.summary().holds(x.id()));  // a removal leaves a gap for good
  copy.insert("z", Vtype::Binary, std::nullopt);
  // Id 3 does exist now. After a gap the summary answers false even for present ids, so false
  // means "look it up", not "absent".
  EXPECT_FALSE(copy.summary().holds(3));
  EXPECT_TRUE(env.summary().holds(y.id()));

  // Decoded environments: ids 0 and 1 of next id 2 are complete; a gap below the next id, or one
  // partner, is kept in the summary.
  auto decoded = [](std::vector<VarId> ids, std::uint64_t next_id, bool partner) {
    Environment::VarMap vars;
    for (VarId id : ids) vars.emplace(id, Variable::make("v" + std::to_string(id), Vtype::Binary, std::nullopt));
    // Links the first variable to the last id, in one direction only. That single link is enough
    // for unlinked() to turn false.
    if (partner) vars.begin().value().inverted = ids.back();
    return Environment(std::move(vars), next_id).summary();
  };
  EXPECT_TRUE(decoded({0, 1}, 2, false).holds(1) && decoded({0, 1}, 2, false).unlinked());
  EXPECT_FALSE(decoded({0, 2}, 3, false).holds(0));
  // Here the gap is at the end: id 2 lies below the next id 3 but has no variable.
  EXPECT_FALSE(decoded({0, 1}, 3, false).holds(0));
  EXPECT_FALSE(decoded({0, 1}, 2, true).unlinked());
}

TEST(Environment, EqualContentsIsOneSided) {
  ArcEnv empty;
  ArcEnv a;
  a.insert("x", Vtype::Integer, LazyBounds{1.0, 5.0});
  ArcEnv b = a.deep_clone();
  b.insert("y", Vtype::Spin, std::nullopt);
  // The question is whether the left side's variables are found alike in the right side. An empty
  // left side therefore matches anything, and b fails against a because a lacks y.
  EXPECT_TRUE(empty.equal_contents(a));
  EXPECT_TRUE(a.equal_contents(b));
  EXPECT_FALSE(b.equal_contents(a));
  EXPECT_TRUE(a.equal_contents(a));

  ArcEnv other_bound;
  other_bound.insert("x", Vtype::Integer, LazyBounds{1.0, 6.0});
  EXPECT_FALSE(a.equal_contents(other_bound));
  ArcEnv other_type;
  other_type.insert("x", Vtype::Real, LazyBounds{1.0, 5.0});
  EXPECT_FALSE(a.equal_contents(other_type));
  // NaN compares unequal to itself, so two environments built the same way still differ when a
  // bound is NaN.
  ArcEnv nan1, nan2;
  nan1.insert("x", Vtype::Real, LazyBounds{std::nan(""), std::nullopt});
  nan2.insert("x", Vtype::Real, LazyBounds{std::nan(""), std::nullopt});
  EXPECT_FALSE(nan1.equal_contents(nan2));
}

// The name index against a map, through inserts, partners, single removals (which close their
// slot's run and move later positions down), removals of many at once and a clone: every name
// present is found with its id, every removed one is not, and the variables keep their order.
TEST(Environment, NameIndexAgreesWithAMapThroughRemovals) {
  Environment env;
  std::map<std::string, VarId> expected;
  std::mt19937_64 rng(11);
  // Equal sizes together with a lookup of each expected name rule out both lost and surplus
  // entries. An ASSERT inside the lambda leaves only the lambda, so the test goes on after a
  // failed check.
  const auto check = [&](const Environment& e) {
    ASSERT_EQ(e.num_names(), expected.size());
    ASSERT_EQ(e.num_variables(), expected.size());
    for (const auto& [name, id] : expected) ASSERT_EQ(e.find_name(name), id) << name;
    for (const auto& [id, variable] : e.vars()) ASSERT_EQ(expected.at(variable.name.str()), id);
  };
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 700; ++i) {
      // Drawing 700 times per round from 3000 names makes repeats common, which exercises the
      // refusal of taken names on a large index.
      const std::string name = "v" + std::to_string(rng() % 3000);
      if (expected.contains(name)) {
        EXPECT_NE(error_of([&] { env.insert(name, Vtype::Binary, std::nullopt); }), "");
        continue;
      }
      expected[name] = env.insert(name, Vtype::Binary, std::nullopt);
      // A partner can outlive its variable: when "v7" is removed and inserted again, "~v7" may
      // still be there, and insert_inverted would fail on the taken name.
      if (rng() % 8 == 0 && !expected.contains("~" + name)) {
        const VarId partner = env.insert_inverted(expected[name]);
        expected["~" + name] = partner;
      }
    }
    check(env);
    // Single removals (fewer than 8 at once take that road too).
    for (int i = 0; i < 40 && !expected.empty(); ++i) {
      // The map entry is erased last, because its id and name are still read through the iterator
      // after the removal.
      auto it = std::next(expected.begin(), static_cast<std::ptrdiff_t>(rng() % expected.size()));
      env.remove(it->second);
      EXPECT_EQ(env.find_name(it->first), std::nullopt);
      expected.erase(it);
    }
    check(env);
    // Many at once.
    std::vector<VarId> gone;
    for (auto it = expected.begin(); it != expected.end();) {
      if (rng() % 5 == 0) {
        gone.push_back(it->second);
        it = expected.erase(it);
      } else {
        ++it;
      }
    }
    env.remove_many(gone);
    check(env);
  }
  const Environment copy = env.deep_clone();
  check(copy);
  // A removed name can be taken again.
  const std::string name = expected.begin()->first;
  // The first key in the map starts with 'v', since '~' sorts after the letters, so insert accepts
  // it again. The name was copied beforehand because erasing destroys the key.
  env.remove(expected.begin()->second);
  expected.erase(expected.begin());
  expected[name] = env.insert(name, Vtype::Real, std::nullopt);
  check(env);
}

// In an environment built from decoded parts whose variables share names, each name finds the
// first variable left that holds it, through single removals (of the first of a name, of a later
// one, of the last: the first's slot handed to the next, or kept) and removals of many at once.
TEST(Environment, SharedNamesFindTheFirstLeftThroughRemovals) {
  std::mt19937_64 rng(17);
  for (int round = 0; round < 20; ++round) {
    Environment::VarMap vars;
    // At least 30 variables share 12 names, so some name is held more than once in each round.
    const VarId count = 30 + static_cast<VarId>(rng() % 200);
    for (VarId id = 0; id < count; ++id) {
      vars.emplace(id, Variable::make("s" + std::to_string(rng() % 12), Vtype::Binary, std::nullopt));
    }
    Environment env(std::move(vars), count);
    const auto check = [&] {
      std::map<std::string, VarId> first;
      // vars() runs in id order here and try_emplace keeps the first entry, so the map holds the
      // lowest id left for each name.
      for (const auto& [id, variable] : env.vars()) first.try_emplace(variable.name.str(), id);
      ASSERT_EQ(env.num_names(), first.size());
      // Goes over all 12 names, not just those left, so a name whose last holder is gone must be
      // found no more.
      for (int k = 0; k < 12; ++k) {
        const std::string name = "s" + std::to_string(k);
        const auto it = first.find(name);
        ASSERT_EQ(env.find_name(name), it == first.end() ? std::nullopt : std::optional<VarId>(it->second)) << name;
      }
    };
    check();
    while (env.num_variables() > 0) {
      std::vector<VarId> ids;
      for (const auto& entry : env.vars()) ids.push_back(entry.first);
      // Even rounds remove one variable at a time. Odd rounds remove many at once until fewer than
      // 8 are left, then finish singly.
      if (round % 2 == 0 || ids.size() < 8) {
        env.remove(ids[rng() % ids.size()]);
      } else {
        std::shuffle(ids.begin(), ids.end(), rng);
        // Takes a third but no fewer than 8, so the call stays on the path for many: 60 ids left
        // give 20, 15 give 8. The size never grows, since at least 8 are present here.
        ids.resize(std::max<std::size_t>(8, ids.size() / 3));
        env.remove_many(ids);
      }
      check();
    }
  }
}

// Matching a list of names by position gives find_name's answer for every name, whatever the
// list: the environment's order, a part of it, shuffled, names of no variable, repeats, after
// removals and partners, and in a decoded environment where two variables share a name.
TEST(Environment, NamesMatchedByPositionAsByLookup) {
  std::mt19937_64 rng(5);
  Environment grown;
  for (int i = 0; i < 300; ++i) {
    const VarId id = grown.insert("v" + std::to_string(i), i % 7 == 0 ? Vtype::Integer : Vtype::Binary, std::nullopt);
    // Only binaries get a partner: 11 does, while 77 is a multiple of 7 and so an integer.
    if (i % 11 == 0 && i % 7 != 0) grown.insert_inverted(id);
  }
  // These are ids, not loop counters. The two drift apart after the first partner, which takes an
  // id of its own.
  for (VarId id = 5; id < 300; id += 37) grown.remove(id);
  Environment::VarMap vars;
  for (VarId id = 0; id < 40; ++id) {
    // Ids 30 to 39 repeat the names d0 to d9 of ids 0 to 9.
    vars.emplace(id, Variable::make("d" + std::to_string(id % 30), Vtype::Binary, std::nullopt));
  }
  const Environment shared(std::move(vars), 40);
  ASSERT_LT(shared.num_names(), shared.num_variables());
  for (const Environment* env : {static_cast<const Environment*>(&grown), &shared}) {
    std::vector<std::string> in_order;
    for (const auto& [id, variable] : env->vars()) in_order.push_back(variable.name.str());
    for (int round = 0; round < 40; ++round) {
      // The changes below combine by round number: round 5 is shuffled and cut short, round 8 is
      // cut short and reversed.
      std::vector<std::string> names = in_order;
      if (round % 4 == 1) std::shuffle(names.begin(), names.end(), rng);
      for (std::string& name : names) {
        if (rng() % 9 == 0) name = "w" + std::to_string(rng() % 50);             // no variable
        if (rng() % 13 == 0) name = in_order[rng() % in_order.size()];          // a repeat
      }
      // The new length runs from 0 to one less than the old, so an empty list can occur too.
      if (round % 3 == 2) names.resize(rng() % names.size());
      if (round % 5 == 3) std::reverse(names.begin(), names.end());
      const auto looked_up = env->find_names(names, NameMatch::Lookup);
      ASSERT_EQ(env->find_names(names, NameMatch::Position), looked_up) << "round " << round;
      // Compares with single lookups as well, so an error shared by both matching modes would
      // still show.
      for (std::size_t k = 0; k < names.size(); ++k) ASSERT_EQ(looked_up[k], env->find_name(names[k]));
    }
  }
}

TEST(Environment, NoIdsLeftIsAnErrorNotAWrap) {
  Environment::VarMap vars;
  vars.emplace(0u, Variable::make("x", Vtype::Binary, std::nullopt));
  // The next id is set to 4294967295, which is 2^32 - 1 and the last one that can be given. The
  // insert of y uses it up and the one after must fail.
  ArcEnv env(Environment(std::move(vars), 4294967295u));
  VarRef last = env.insert("y", Vtype::Binary, std::nullopt);
  EXPECT_EQ(last.id(), 4294967295u);
  EXPECT_EQ(error_of([&] { env.insert("z", Vtype::Binary, std::nullopt); }),
            "internal Tessaro error: 'the environment has no variable ids left'");
  EXPECT_EQ(env.num_variables(), 2u);
}

TEST(Environment, LockMisuseIsAFaultNotAHang) {
  ArcEnv env;
  // Raising a fault writes a report to stderr, which is captured here to keep it out of the test
  // output.
  testing::internal::CaptureStderr();
  {
    auto reading = env.read();
    auto nested = env.read();  // a second shared lock is allowed
    // The write lock is asked for by the thread that already holds the read locks, so waiting
    // would never end. The guards are released at the end of the block.
    EXPECT_THROW(env.write(), tessaro_error::Fault);
  }
  {
    auto writing = env.write();
    EXPECT_THROW(env.read(), tessaro_error::Fault);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(env.insert("x", Vtype::Binary, std::nullopt).id(), 0u);  // the lock is free again
}

// ---- variable handles ----

TEST(VarRef, RemovedVariable) {
  ArcEnv env;
  for (const char* name : {"a", "b", "c", "d"}) env.insert(name, Vtype::Binary, std::nullopt);
  VarRef x = env.insert("x", Vtype::Binary, std::nullopt);
  ASSERT_EQ(x.id(), 4u);
  env.remove(x);
  const std::string gone = "variable does not exist: 4";
  EXPECT_EQ(error_of([&] { x.name(); }), gone);
  EXPECT_EQ(error_of([&] { x.vtype(); }), gone);
  EXPECT_EQ(error_of([&] { x.bounds(); }), gone);
  EXPECT_EQ(error_of([&] { x.hash(); }), gone);
  EXPECT_EQ(error_of([&] { ~x; }), gone);
  // Formatting does not throw for a removed variable, unlike the accessors above. The debug form
  // needs only the ids the handle carries.
  EXPECT_EQ(tessaro_io::format_plain(tessaro_io::structure(x)), "<deleted>");
  EXPECT_EQ(tessaro_io::format_debug(tessaro_io::structure(x)), "Var(id=4, env_id=" + std::to_string(env.id()) + ")");
  // An id never created behaves alike.
  EXPECT_EQ(error_of([&] { VarRef(env, 77).name(); }), "variable does not exist: 77");
}

TEST(VarRef, HashOfNameAlone) {
  ArcEnv a;
  ArcEnv b;
  // Shifts x to id 1 in b, so the equal hashes below come from variables that differ in id, type
  // and environment.
  b.insert("other", Vtype::Real, std::nullopt);
  VarRef xa = a.insert("x", Vtype::Binary, std::nullopt);
  VarRef xb = b.insert("x", Vtype::Spin, std::nullopt);
  EXPECT_EQ(xa.hash(), 8312289520117458465u);  // CPython's hash(b"x\xff") under PYTHONHASHSEED=0
  EXPECT_EQ(xa.hash(), xb.hash());
  EXPECT_EQ(tessaro_io::format_plain(tessaro_io::structure(xa)), "Var(x)");
}

TEST(VarRef, EqualityComparesIdsAndContents) {
  auto build = [](double upper) {
    ArcEnv env;
    env.insert("x", Vtype::Binary, std::nullopt);
    env.insert("n", Vtype::Integer, LazyBounds{0.0, upper});
    return env;
  };
  ArcEnv a = build(5.0);
  ArcEnv b = build(5.0);
  ArcEnv c = build(6.0);
  // The two environments are separate objects with different ids, yet equal contents and equal
  // variable ids make the handles equal.
  EXPECT_TRUE(VarRef(a, 0) == VarRef(b, 0));
  EXPECT_FALSE(VarRef(a, 0) == VarRef(b, 1));
  EXPECT_FALSE(VarRef(a, 0) == VarRef(c, 0));  // another variable differs
  EXPECT_TRUE(VarRef(a, 0) == VarRef(a, 0));
}

TEST(VarRef, Inversion) {
  ArcEnv env;
  VarRef x = env.insert("x", Vtype::Binary, std::nullopt);
  VarRef s = env.insert("s", Vtype::Spin, std::nullopt);
  VarRef nx = ~x;
  EXPECT_EQ(nx.id(), 2u);
  EXPECT_EQ(nx.name(), "~x");
  EXPECT_EQ(nx.vtype(), Vtype::InvertedBinary);
  EXPECT_EQ(nx.bounds(), (tessaro_types::Bounds{0.0, 1.0}));
  EXPECT_EQ((~x).id(), 2u);   // created once
  EXPECT_EQ((~nx).id(), 0u);  // back to x
  EXPECT_EQ(x.inverted()->id(), 2u);
  EXPECT_EQ(env.num_variables(), 3u);   // partners count
  // The operator refuses a spin with its own error, while insert_inverted, called directly, names
  // the type.
  EXPECT_EQ(error_of([&] { ~s; }), "unsupported operation: not");
  EXPECT_EQ(error_of([&] { env.write()->insert_inverted(s.id()); }), "invalid inversion: vtype Spin cannot be inverted");
  // The operator hands back an existing partner, but insert_inverted always tries to create one
  // and fails on the taken name.
  EXPECT_EQ(error_of([&] { env.write()->insert_inverted(x.id()); }), "variable exists: ~x");

  // x keeps its link after its partner is removed, until the link is forgotten.
  env.remove(nx);
  // The operator follows the stored link without checking that the partner still exists, so the
  // failure appears only when the handle is used.
  VarRef stale = ~x;
  EXPECT_EQ(stale.id(), 2u);
  EXPECT_EQ(error_of([&] { stale.name(); }), "variable does not exist: 2");
  // The write guard is a temporary that ends with the statement. Held in a variable, it would turn
  // the next read into a fault.
  env.write()->unlink_partner(x.id());
  EXPECT_FALSE(x.inverted().has_value());
  EXPECT_EQ(error_of([&] { env.write()->unlink_partner(2); }), "variable does not exist: 2");
}

}  // namespace
