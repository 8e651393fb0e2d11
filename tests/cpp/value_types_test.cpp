/*
 * Checks the value types that describe a model's variables and limits: bounds settled from a
 * variable type and what was given, enum sets, iteration over the variable types from both ends,
 * matching of specs and inversion of names. Printed forms are compared as whole strings, so a
 * change in wording, field order or separator fails here. Bounds that cannot be settled must raise
 * a TessaroError, checked by both kind and text. The tests share no mutable state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "error/error.hpp"
#include "io/format.hpp"
#include "types/bounds.hpp"
#include "types/enum_set.hpp"
#include "types/specs.hpp"
#include "types/var_name.hpp"

namespace {

using namespace tessaro_types;

constexpr double kInf = std::numeric_limits<double>::infinity();

// `given` has two kinds of nothing: std::nullopt means that no bounds were passed, LazyBounds{}
// that a pair was passed with both ends absent. Binary gives 0..1 for the first and an error for
// the second, while Integer gives 0..unbounded for both.
struct ConcretizeCase {
  const char* what;
  Vtype vtype;
  std::optional<LazyBounds> given;
  std::optional<Bounds> expected;  // absent: fails with `message`
  const char* message;
};

TEST(Concretize, DefaultsAndGivenBounds) {
  const Bound unb = Bound::unbounded();
  // An absent end takes the type's default, so an inverted binary with lower -3 ends as -3..1. An
  // integer bound must be a whole number or unbounded: infinity and NaN are refused, though Real
  // keeps an infinite upper bound. The order of the ends is not checked, so integer 5..2 comes
  // back as it was given.
  const std::vector<ConcretizeCase> cases = {
      {"binary default", Vtype::Binary, std::nullopt, Bounds{0.0, 1.0}, ""},
      {"inverted default", Vtype::InvertedBinary, std::nullopt, Bounds{0.0, 1.0}, ""},
      {"spin default", Vtype::Spin, std::nullopt, Bounds{-1.0, 1.0}, ""},
      {"integer default", Vtype::Integer, std::nullopt, Bounds{0.0, unb}, ""},
      {"real default", Vtype::Real, std::nullopt, Bounds{0.0, unb}, ""},
      {"binary, empty given", Vtype::Binary, LazyBounds{}, std::nullopt,
       "invalid bounds: cannot set bounds for vtype Binary"},
      {"spin, given", Vtype::Spin, LazyBounds{-1.0, 1.0}, std::nullopt,
       "invalid bounds: cannot set bounds for vtype Spin"},
      {"integer, empty given", Vtype::Integer, LazyBounds{}, Bounds{0.0, unb}, ""},
      {"inverted lower -3", Vtype::InvertedBinary, LazyBounds{-3.0, std::nullopt}, Bounds{-3.0, 1.0}, ""},
      {"integer 0.5..3", Vtype::Integer, LazyBounds{0.5, 3.0}, std::nullopt,
       "invalid bounds: Invalid lower bound for integer variable."},
      {"integer 1..2.5", Vtype::Integer, LazyBounds{1.0, 2.5}, std::nullopt,
       "invalid bounds: Invalid upper bound for integer variable."},
      {"integer 0.5..2.5", Vtype::Integer, LazyBounds{0.5, 2.5}, std::nullopt,
       "invalid bounds: Invalid lower and upper bound for integer variable."},
      {"integer 0.5..", Vtype::Integer, LazyBounds{0.5, std::nullopt}, std::nullopt,
       "invalid bounds: Invalid lower bound for integer variable."},
      {"integer unbounded..2.5", Vtype::Integer, LazyBounds{unb, 2.5}, std::nullopt,
       "invalid bounds: Invalid upper bound for integer variable."},
      {"integer ..inf", Vtype::Integer, LazyBounds{std::nullopt, kInf}, std::nullopt,
       "invalid bounds: Invalid upper bound for integer variable."},
      {"integer nan..", Vtype::Integer, LazyBounds{std::nan(""), std::nullopt}, std::nullopt,
       "invalid bounds: Invalid lower bound for integer variable."},
      {"real ..inf", Vtype::Real, LazyBounds{std::nullopt, kInf}, Bounds{0.0, kInf}, ""},
      {"integer 5..2", Vtype::Integer, LazyBounds{5.0, 2.0}, Bounds{5.0, 2.0}, ""},
      {"integer unbounded both", Vtype::Integer, LazyBounds{unb, unb}, Bounds{unb, unb}, ""},
  };
  for (const ConcretizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.expected) {
      EXPECT_EQ(concretize(c.given, c.vtype), *c.expected);
    } else {
      try {
        concretize(c.given, c.vtype);
        ADD_FAILURE() << "expected an error";
      } catch (const tessaro_error::TessaroError& error) {
        EXPECT_EQ(error.kind(), tessaro_error::ErrorKind::InvalidBounds);
        EXPECT_EQ(error.plain_text(), c.message);
      }
    }
  }
}

TEST(Bound, PlainText) {
  EXPECT_EQ(tessaro_io::format_plain(Bound(1.0)), "1");
  EXPECT_EQ(tessaro_io::format_plain(Bound(-0.5)), "-0.5");
  EXPECT_EQ(tessaro_io::format_plain(Bound::unbounded()), "Unbounded");
}

TEST(EnumSet, BitsComplementEqualityAndText) {
  const std::vector<Ctype> inequality = {Ctype::Inequality};
  // Inequality expands to itself, LessEqual and GreaterEqual, bits 2 to 4. The expansion goes one
  // way: those two alone give 0b11000, without the Inequality bit.
  EXPECT_EQ(to_enumset(inequality).bits(), 0b11100);
  const std::vector<Ctype> le_ge = {Ctype::LessEqual, Ctype::GreaterEqual};
  EXPECT_EQ(to_enumset(le_ge).bits(), 0b11000);
  EXPECT_TRUE(to_enumset(std::span<const Vtype>{}).empty());

  // The complement stays within the five declared values. The parentheses around a braced set keep
  // the macro from taking its commas as argument separators.
  EXPECT_EQ(~Vtype::Binary, (VtypeSet{Vtype::InvertedBinary, Vtype::Spin, Vtype::Integer, Vtype::Real}));
  EXPECT_EQ((~Ctype::Equality).bits(), 0b11101);
  EXPECT_TRUE(Vtype::Binary == VtypeSet{Vtype::Binary});
  EXPECT_FALSE(Vtype::Binary == (VtypeSet{Vtype::Binary, Vtype::Spin}));
  EXPECT_FALSE(Vtype::Binary == VtypeSet{});

  // Names come in bit order, not in the order listed: Spin before Binary prints as "Binary |
  // Spin".
  EXPECT_EQ(tessaro_io::format_plain((VtypeSet{Vtype::Spin, Vtype::Binary})), "Binary | Spin");
  EXPECT_EQ(tessaro_io::format_plain(VtypeSet{}), "");
  EXPECT_EQ(tessaro_io::format_plain(to_enumset(inequality)), "Inequality | LessEqual | GreaterEqual");
}

TEST(Enums, TextsAndVtypeIterFromBothEnds) {
  EXPECT_EQ(to_string(Comparator::Le), "<=");
  EXPECT_EQ(variant_name(Comparator::Ge), "Ge");
  EXPECT_EQ(to_string(ValueSource::RawEnergies), "raw_energies");
  EXPECT_EQ(to_string(Vtype::InvertedBinary), "InvertedBinary");

  // Both ends draw on one shrinking range: after Binary from the front and Real and Integer from
  // the back, the front still has InvertedBinary and Spin. Once it is empty, both directions
  // return false.
  VtypeIter it;
  EXPECT_EQ(tessaro_io::format_debug(it), "VtypeIter { len: 5 }");
  Vtype v;
  ASSERT_TRUE(it.next(v));
  EXPECT_EQ(v, Vtype::Binary);
  ASSERT_TRUE(it.next_back(v));
  EXPECT_EQ(v, Vtype::Real);
  ASSERT_TRUE(it.next_back(v));
  EXPECT_EQ(v, Vtype::Integer);
  ASSERT_TRUE(it.next(v));
  EXPECT_EQ(v, Vtype::InvertedBinary);
  ASSERT_TRUE(it.next(v));
  EXPECT_EQ(v, Vtype::Spin);
  EXPECT_FALSE(it.next(v));
  EXPECT_FALSE(it.next_back(v));
  EXPECT_EQ(tessaro_io::format_debug(it), "VtypeIter { len: 0 }");
}

TEST(Specs, SatisfiesFieldByField) {
  Specs any;
  Specs model;
  model.vtype = VtypeSet{Vtype::Binary};
  model.max_degree = 2;
  // The receiver is what a model has, the argument what is required; an argument with no field set
  // requires nothing.
  EXPECT_TRUE(model.satisfies(any));
  EXPECT_TRUE(any.satisfies(any));

  Specs binary_or_spin;
  binary_or_spin.vtype = VtypeSet{Vtype::Binary, Vtype::Spin};
  // A set passes when it is a subset of the required one. The reverse call fails on two counts:
  // Spin is not allowed by the model's set, and max_degree is absent.
  EXPECT_TRUE(model.satisfies(binary_or_spin));
  EXPECT_FALSE(binary_or_spin.satisfies(model));

  Specs degree;
  degree.max_degree = 2;
  // The degree is an upper limit: 2 is within 2 but not within 1.
  EXPECT_TRUE(model.satisfies(degree));
  degree.max_degree = 1;
  EXPECT_FALSE(model.satisfies(degree));

  // An absent field of the model fails every requirement on it.
  Specs sense;
  sense.sense = Sense::Minimize;
  EXPECT_FALSE(model.satisfies(sense));

  // A requirement listing Inequality accepts LessEqual constraints; an empty set passes.
  const std::vector<Ctype> inequality = {Ctype::Inequality};
  Specs requirement;
  // to_enumset adds the LessEqual and GreaterEqual bits to Inequality, which makes {LessEqual} a
  // subset of the requirement and leaves {Equality} outside it.
  requirement.constraints = to_enumset(inequality);
  Specs le;
  le.constraints = CtypeSet{Ctype::LessEqual};
  EXPECT_TRUE(le.satisfies(requirement));
  le.constraints = CtypeSet{};
  EXPECT_TRUE(le.satisfies(requirement));
  le.constraints = CtypeSet{Ctype::Equality};
  EXPECT_FALSE(le.satisfies(requirement));
}

TEST(Specs, PlainText) {
  EXPECT_EQ(tessaro_io::format_plain(Specs{}),
            "ModelSpecs(sense=None, vtype=None, constraints=None, max_degree=None, "
            "max_constraint_degree=None, max_num_variables=None)");
  Specs specs;
  specs.sense = Sense::Maximize;
  specs.vtype = VtypeSet{Vtype::Binary, Vtype::Spin};
  // An empty set is a present value and prints as nothing after the equals sign; an absent one
  // prints None.
  specs.constraints = CtypeSet{};
  specs.max_degree = 2;
  // The largest unsigned 64-bit value, 2^64 - 1, must print with all its digits and no sign.
  specs.max_num_variables = 18446744073709551615u;
  EXPECT_EQ(tessaro_io::format_plain(specs),
            "ModelSpecs(sense=Maximize, vtype=Binary | Spin, constraints=, max_degree=2, "
            "max_constraint_degree=None, max_num_variables=18446744073709551615)");
}

TEST(VarName, Inverted) {
  // Inversion puts one ~ in front and does not cancel an earlier one.
  EXPECT_EQ(VarName("x").inverted().str(), "~x");
  EXPECT_EQ(VarName("x").inverted().inverted().str(), "~~x");
}

}  // namespace
