/*
 * Checks how a constraint is named, brought to its stored form, evaluated and compared, and how a
 * collection files constraints under string keys. A constraint built without a name draws one from
 * CONSTRAINT_COUNTER, a counter shared by the whole process, so expected names are worked out from
 * its value at the start of a test. A collection ignores such generated names and derives the key
 * from its own contents, while given names and keys pass the same validation. Failures are
 * compared as full message texts through error_of, with an empty string standing for success.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/constraint_collection.hpp"
#include "core/ops/arithmetic.hpp"
#include "error/error.hpp"
#include "error_of.hpp"
#include "io/format.hpp"
#include "support.hpp"

namespace {

using namespace tessaro_core;
using tessaro_error::TessaroError;
using tessaro_types::Comparator;

TEST(ConstraintName, Rules) {
  // The message ends with the whole first character, not its first byte: for the input c2 a9 78 it
  // reports both c2 and a9.
  const std::string first = "constraint name invalid: constraint names must start with an alphabetical character, is ";
  // The prefix test ignores case and looks only at the start, so "nanny" is refused while "xinf"
  // passes. "in" and "na" are too short to match. This message quotes the full name, unlike the
  // one above.
  const std::string prefix = "constraint name invalid: constraint names cannot start with one of 'inf, nan', is ";
  struct Case {
    std::string name;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"", "constraint name invalid: constraint names cannot be empty strings"},
      {"1a", first + "1"},
      {"_a", first + "_"},
      {" a", first + " "},
      {"~a", first + "~"},
      {"\xc2\xa9x", first + "\xc2\xa9"},        // the copyright sign
      {"\xcc\x81x", first + "\xcc\x81"},        // U+0301, a combining mark without the property
      {"\xcd\x85x", ""},                        // U+0345, a combining mark with it
      {"\xc3\xa9t\xc3\xa9", ""},                // é
      {"\xce\xa9mega", ""},                     // Ω
      {"\xd0\x96", ""},                         // Ж
      {"\xe4\xb8\xad\xe6\x96\x87", ""},         // CJK ideographs
      {"Infeasible", prefix + "Infeasible"},
      {"INF1", prefix + "INF1"},
      {"Inf1", prefix + "Inf1"},
      {"nAn", prefix + "nAn"},
      {"nanny", prefix + "nanny"},
      {"in", ""}, {"na", ""}, {"xinf", ""}, {"c 1 + 2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of([&] { validate_constraint_name(c.name); }), c.error);
  }
  // A missing name is accepted although an empty one is not, because a constraint without a name
  // gets a generated one.
  EXPECT_EQ(error_of([&] { validate_constraint_name(std::nullopt); }), "");
}

TEST(Constraint, ConstructionMovesTheConstantAndNames) {
  Vars v;
  // Other tests in the same process may already have drawn names, so the counter is read here
  // instead of being assumed to be 0.
  const auto before = CONSTRAINT_COUNTER.load();
  Constraint c(v.x + 3.0, 5.0, Comparator::Le);
  // Building the constraint moves the constant to the right: x + 3 <= 5 is stored as x <= 2.
  EXPECT_EQ(c.rhs(), 2.0);
  EXPECT_EQ(c.lhs().offset(), 0.0);
  EXPECT_EQ(c.name(), "c" + std::to_string(before));
  EXPECT_TRUE(c.auto_name());
  Constraint next(2.0 * v.x - 4.0, 0.0, Comparator::Eq);
  // A negative constant moves the same way: 2x - 4 == 0 gives 0 - (-4) = 4.
  EXPECT_EQ(next.rhs(), 4.0);
  EXPECT_EQ(next.name(), "c" + std::to_string(before + 1));
  // A given name, accepted or refused, never moves the counter.
  Constraint named(v.x + 0.0, 1.0, Comparator::Ge, "limit");
  EXPECT_FALSE(named.auto_name());
  EXPECT_THROW(Constraint(v.x + 0.0, 1.0, Comparator::Ge, "1bad"), TessaroError);
  // Only the two unnamed constraints advanced the counter.
  EXPECT_EQ(CONSTRAINT_COUNTER.load(), before + 2);

  Constraint infinite(v.x + INFINITY, 1.0, Comparator::Le, "big_lhs");
  // The constant is subtracted from both sides, not simply set to zero on the left. Infinity minus
  // infinity is NaN, and 1 minus infinity is minus infinity.
  EXPECT_TRUE(std::isnan(infinite.lhs().offset()));
  EXPECT_EQ(infinite.rhs(), -INFINITY);
}

TEST(Constraint, EvaluationEqualityAndSubstitution) {
  Vars v;
  Constraint le(v.x + 0.0, 3.0, Comparator::Le, "a");
  const std::vector<double> at_three = {3.0, 0.0};
  EXPECT_TRUE(le.evaluate_sample_quick(at_three));
  const std::vector<double> nan = {NAN, 0.0};
  // A comparison with NaN is false for each of the three comparators, whether the NaN comes from
  // the sample or from the right-hand side.
  for (Comparator cmp : {Comparator::Eq, Comparator::Le, Comparator::Ge}) {
    EXPECT_FALSE(Constraint(v.x + 0.0, 3.0, cmp, "n").evaluate_sample_quick(nan));
    EXPECT_FALSE(Constraint(v.x + 0.0, NAN, cmp, "n").evaluate_sample_quick(at_three));
  }

  Constraint auto_named(v.x + 0.0, 3.0, Comparator::Le);
  // Passing the generated name explicitly yields equal names but different auto_name flags.
  Constraint same_name(v.x + 0.0, 3.0, Comparator::Le, auto_named.name());
  EXPECT_TRUE(auto_named == same_name);  // auto_name is not compared
  Constraint other_name(v.x + 0.0, 3.0, Comparator::Le, "b");
  EXPECT_FALSE(le == other_name);
  // equal_contents leaves the name out, so it holds where == does not.
  EXPECT_TRUE(le.equal_contents(other_name));

  // Unlike construction, substitution does not move constants: x <= 3 becomes y + 1 <= 3, not y <=
  // 2.
  le.substitute(v.x, v.y + 1.0);
  EXPECT_EQ(le.lhs().linear(v.y.id()), 1.0);
  EXPECT_EQ(le.lhs().offset(), 1.0);  // the constant stays on the left
  EXPECT_EQ(le.rhs(), 3.0);
  EXPECT_EQ(error_of([&] { le.set_name("nan1"); }),
            "constraint name invalid: constraint names cannot start with one of 'inf, nan', is nan1");
  // The refused rename above must leave the old name in place.
  EXPECT_EQ(le.name(), "a");

  Constraint quoted(v.x + 0.0, 1.0, Comparator::Ge, "q\"");
  const std::string debug = tessaro_io::format_debug(tessaro_io::structure(quoted));
  EXPECT_EQ(debug.substr(0, 18), "Constraint { lhs: ");
  // The search starts at the brace closing lhs, so the text of the expression itself is not fixed
  // here. The quote in the name must come out escaped.
  EXPECT_NE(debug.find("}, rhs: 1.0, comparator: Ge, name: \"q\\\"\", auto_name: false }"), std::string::npos) << debug;
}

TEST(ConstraintCollection, Keys) {
  Vars v;
  // Each call draws a fresh name from the global counter, which the collection then replaces.
  const auto unnamed = [&] { return Constraint(v.x + 0.0, 1.0, Comparator::Le); };
  ConstraintCollection c;
  EXPECT_EQ(c.add_constraint(unnamed()), "c0");
  EXPECT_EQ(c.add_constraint(unnamed()), "c1");
  EXPECT_EQ(c["c1"].name(), "c1");
  // Once stored under a key, the constraint counts as named, so its name and key agree.
  EXPECT_FALSE(c["c1"].auto_name());

  ConstraintCollection d;
  d.add_constraint(unnamed());
  d.add_constraint(Constraint(v.x + 0.0, 1.0, Comparator::Le, "x"));
  d.remove_constraint("c0");
  // With "c0" removed, only "x" is left, and the new key is "c1": the number fits the current size
  // of one, not the lowest free number.
  EXPECT_EQ(d.add_constraint(unnamed()), "c1");
  ConstraintCollection only_c1;
  only_c1.add_constraint(unnamed(), "c1");
  // One entry leads to "c1" again, which is taken. The collection reports the duplicate and does
  // not try "c2".
  EXPECT_EQ(error_of([&] { only_c1.add_constraint(unnamed()); }), "duplicate constraint name: c1");

  ConstraintCollection e;
  EXPECT_EQ(e.add_constraint(Constraint(v.x + 0.0, 1.0, Comparator::Le, "y")), "y");
  // An explicit key wins over the constraint's own name, and the stored constraint is renamed to
  // "z".
  EXPECT_EQ(e.add_constraint(Constraint(v.x + 0.0, 1.0, Comparator::Le, "w"), "z"), "z");
  EXPECT_EQ(e["z"].name(), "z");
  EXPECT_EQ(error_of([&] { e.add_constraint(unnamed(), ""); }),
            "constraint name invalid: constraint names cannot be empty strings");
  EXPECT_EQ(error_of([&] { e.add_constraint(unnamed(), "z"); }), "duplicate constraint name: z");
  EXPECT_EQ(error_of([&] { e.add_constraint(unnamed(), "nanny"); }),
            "constraint name invalid: constraint names cannot start with one of 'inf, nan', is nanny");
  // The refused additions left nothing behind; only "y" and "z" are stored.
  EXPECT_EQ(e.size(), 2u);
  EXPECT_EQ(error_of([&] { e.get("q"); }), "no constraint for key: q");
  EXPECT_EQ(error_of([&] { e.remove_constraint("q"); }), "no constraint for key: q");
  // set_constraint replaces existing entries, so an unknown key is an error, just as for get and
  // remove_constraint.
  EXPECT_EQ(error_of([&] { e.set_constraint("q", unnamed()); }), "no constraint for key: q");

  // set_constraint stores the constraint as given, under the old key and place.
  Constraint generated = unnamed();
  // The name is copied first because the constraint is moved from on the next line.
  const std::string generated_name = generated.name();
  e.set_constraint("y", std::move(generated));
  EXPECT_EQ(e.begin()->first, "y");
  // After set_constraint the key and the name may differ, which add_constraint does not allow.
  EXPECT_EQ(e["y"].name(), generated_name);
  EXPECT_TRUE(e["y"].auto_name());
}

TEST(ConstraintCollection, MergeRemoveAndEquality) {
  Vars v;
  const auto named = [&](const char* name, Comparator cmp = Comparator::Le) {
    return Constraint(v.x + 0.0, 1.0, cmp, name);
  };
  ConstraintCollection ab;
  ab.add_constraint(named("a"));
  ab.add_constraint(named("b"));
  ConstraintCollection target;
  EXPECT_EQ(target.add_collection(ab, "p_"), (std::vector<std::string>{"p_a", "p_b"}));
  ConstraintCollection clash;
  clash.add_constraint(named("p_b"));
  // Merging goes entry by entry without rollback: "p_a" is stored before "p_b" clashes.
  EXPECT_EQ(error_of([&] { clash.add_collection(ab, "p_"); }), "duplicate constraint name: p_b");
  EXPECT_EQ(clash.size(), 2u);  // p_a stays

  ConstraintCollection abc;
  for (const char* k : {"a", "b", "c"}) abc.add_constraint(named(k));
  abc.remove_constraint("b");
  std::vector<std::string> keys;
  for (const auto& entry : abc) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "c"}));

  ConstraintCollection ba;
  ba.add_constraint(named("b"));
  ba.add_constraint(named("a"));
  // Insertion order does not matter for equality, but the keys do: target holds the same
  // expressions under other keys.
  EXPECT_TRUE(ab == ba);
  EXPECT_FALSE(ab == target);
  ConstraintCollection superset = ab;
  superset.add_constraint(named("c"));
  // Both directions are compared, so a check that one side's entries occur in the other would not
  // be enough.
  EXPECT_FALSE(ab == superset);
  EXPECT_FALSE(superset == ab);

  ConstraintCollection cmps;
  cmps.add_constraint(named("a", Comparator::Le));
  cmps.add_constraint(named("b", Comparator::Eq));
  cmps.add_constraint(named("c", Comparator::Le));
  // Each comparator is listed once, in order of first appearance: Le, Eq, Le gives Le, Eq.
  EXPECT_EQ(cmps.ctypes(), (std::vector<Comparator>{Comparator::Le, Comparator::Eq}));
}

TEST(ConstraintCollection, SubstitutionIsAllOrNothing) {
  Vars v;
  Vars other;
  ConstraintCollection c;
  c.add_constraint(Constraint(v.x + v.y, 1.0, Comparator::Le, "a"));
  // The first entry could be rewritten, but this one makes the substitution fail, so a loop
  // changing entries in place would leave "a" altered.
  c.add_constraint(Constraint(other.x + 0.0, 1.0, Comparator::Le, "b"));  // another environment
  const ConstraintCollection before = c;
  EXPECT_EQ(error_of([&] { c.substitute(v.x, v.y + 0.0); }), "different environments encountered");
  EXPECT_TRUE(c == before);
  // The coefficient is read directly as well, so the result does not rest on the collection's
  // equality alone.
  EXPECT_EQ(c["a"].lhs().linear(v.x.id()), 1.0);
}

}  // namespace
