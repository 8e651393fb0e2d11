// The constraint collection message written and read, on hand-made bytes.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/constraint_collection.hpp"
#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "hex_bytes.hpp"
#include "serializer/compress.hpp"
#include "serializer/encodables.hpp"
#include "serializer/encode.hpp"
#include "serializer/versions/v0/constraint.hpp"
#include "support.hpp"

namespace {

using namespace tessaro_core;
using tessaro_serializer::Version;
using tessaro_serializer::Versioned;
namespace v0 = tessaro_serializer::versions::v0;

// "cap: 1*x0 <= 3; ...": each key, then the name where it differs and "*" for an automatic
// name, the linear terms, a constant other than 0, the comparator and the right-hand side.
std::string describe(const ConstraintCollection& collection) {
  std::ostringstream out;
  for (const auto& [key, constraint] : collection) {
    out << key;
    if (constraint.name() != key) out << '(' << constraint.name() << ')';
    if (constraint.auto_name()) out << '*';
    out << ':';
    // Products are not printed, so two collections that differ only in quadratic terms get the
    // same text. EntryPoints therefore compares with == as well.
    for (const auto& term : constraint.lhs().linear_store().terms()) out << ' ' << term.bias << "*x" << term.idx;
    // A side without terms or constant prints nothing before the comparator, which gives texts
    // such as "q: <= 2; ".
    if (constraint.lhs().offset() != 0.0) out << " + " << constraint.lhs().offset();
    out << ' ' << tessaro_types::to_string(constraint.comparator()) << ' ' << constraint.rhs() << "; ";
  }
  return out.str();
}

// Decodes the hex and returns either the description or the failure text, so one expected string
// can serve both outcomes. The default environment starts without the test's variables, yet
// payloads that use index 0 still read.
std::string read(const std::string& hex, const ArcEnv& env = ArcEnv()) {
  std::string text;
  // An empty outcome means the lambda ran to its end, and only then has text been assigned.
  const std::string outcome =
      outcome_of([&] { text = describe(v0::SerConstraintCollection::decode_from_bytes(from_hex(hex), env)); });
  return outcome.empty() ? text : outcome;
}

// 0x22 is the Protobuf tag of field 4 with a length-delimited value (4 * 8 + 2), the entry for one
// name.
std::string name(const std::string& text) { return text_field_hex("22", text); }

// x0 with bias 1, as a layout-0 expression message.
const std::string kX0 = "0801 120101 2208 000000000000f03f";
// Little-endian IEEE doubles, as right-hand sides and biases are stored: 5 is 0x4014000000000000,
// so its bytes end in 14 40.
const std::string kOne = "000000000000f03f";
const std::string kTwo = "0000000000000040";
const std::string kFive = "0000000000001440";

// Reads the shared counter without advancing it, so the result depends on when it is called
// relative to the constraints made without a name. The cast to signed lets ahead be negative, to
// name constraints already created.
std::string next_auto_name(std::int64_t ahead = 0) {
  return "c" + std::to_string(static_cast<std::int64_t>(CONSTRAINT_COUNTER.load()) + ahead);
}

TEST(ConstraintCollectionMessage, Writes) {
  Vars f(Vtype::Binary);
  ConstraintCollection one;
  one.add_constraint(Constraint(Expression::from_var(f.x), 1.0, Comparator::Le, "a"));
  // Field 1 is a 15-byte expression (0A 0F), field 2 one packed double (12 08), field 3 one packed
  // code (1A 01 00) and field 4 the name "a" (22 01 61): 17 + 10 + 3 + 3 = 33 bytes.
  const std::string expected =
      "0A 0F 08 01 12 01 01 22 08 00 00 00 00 00 00 F0 3F 12 08 00 00 00 00 00 00 F0 3F 1A 01 00 22 01 61";
  EXPECT_EQ(to_hex(v0::encode_constraint_collection_message(one)), to_hex(from_hex(expected)));

  // Protobuf writes nothing for an empty repeated field, so a collection without constraints is
  // zero bytes long.
  EXPECT_EQ(v0::encode_constraint_collection_message(ConstraintCollection()).size(), 0u);

  // Codes 0, 1, 2 in collection order, each key as the name, read back in that order.
  ConstraintCollection three;
  three.add_constraint(Constraint(Expression::from_var(f.x), 3.0, Comparator::Le, "cap"));
  // "c0" has the shape of an automatic name but is given here, so it has to read back without the
  // "*" mark.
  three.add_constraint(Constraint(Expression::from_var(f.y), 1.0, Comparator::Eq, "c0"));
  three.add_constraint(Constraint(Expression::from_var(f.z), 2.0, Comparator::Ge, "low"));
  const auto bytes = v0::encode_constraint_collection_message(three);
  const auto message = tessaro_serializer::parse_message<v0::SerConstraintCollection>(bytes);
  EXPECT_EQ(message.comparators, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(message.names, (std::vector<std::string>{"cap", "c0", "low"}));
  EXPECT_EQ(describe(v0::SerConstraintCollection::decode_from_bytes(bytes, f.env)),
            "cap: 1*x0 <= 3; c0: 1*x1 == 1; low: 1*x2 >= 2; ");

  // A constant left-hand side is still an entry of field 1, or the lists fall out of step.
  ConstraintCollection constant;
  constant.add_constraint(Constraint(Expression(f.env), 1.0, Comparator::Le, "k"));
  constant.add_constraint(Constraint(Expression::from_var(f.x), 2.0, Comparator::Ge, "m"));
  // 0a00 is the zero-length entry for k's constant side and 0a0f the one for m's x0. The two
  // right-hand sides share one 16-byte block (1210), and the codes are 0 for <= and 2 for >=.
  EXPECT_EQ(to_hex(v0::encode_constraint_collection_message(constant)),
            to_hex(from_hex("0a00 0a0f" + kX0 + "1210" + kOne + kTwo + "1a020002 22016b 22016d")));

  // With y gone, index 1 in the second constraint refers to nothing, and encoding refuses it
  // rather than write a dangling index. This comes last because the collections above share the
  // environment.
  f.env.remove(f.y);
  EXPECT_EQ(error_of([&] { v0::encode_constraint_collection_message(three); }), "variable does not exist: 1");
}

TEST(ConstraintCollectionMessage, Reads) {
  // The payload is hex, and read is what the helper of that name must return for it: a
  // description, or the error text.
  struct Case {
    const char* what;
    std::string payload;
    std::string read;
  };
  // Entries are paired by position up to the shortest list: three sides, names and right-hand
  // sides with two codes give two constraints, and no names give none. Numbers may arrive packed
  // (tags 12 and 1a) or one by one (tags 11 and 18). The cases with two faults fix which is
  // reported first: the left-hand side before the code, the code before the name.
  const Case cases[] = {
      {"no bytes", "", ""},
      {"the 33 bytes", delimited_hex("0a", kX0) + "1208" + kOne + "1a0100" + name("a"), "a: 1*x0 <= 1; "},
      {"unpacked numbers", delimited_hex("0a", kX0) + "11" + kOne + "1802" + name("a"), "a: 1*x0 >= 1; "},
      {"three sides, names and right-hand sides, two codes",
       delimited_hex("0a", kX0) + "0a00" + "0a00" + "1218" + kOne + kTwo + kFive + "1a020100" + name("p") + name("q") +
           name("r"),
       "p: 1*x0 == 1; q: <= 2; "},
      {"no names, no constraints", delimited_hex("0a", kX0) + "1208" + kOne + "1a0100", ""},
      // As the bytes hold it: moving it would change the row where rhs - c rounds.
      {"the constant stays on the left", delimited_hex("0a", kX0 + "19" + kTwo) + "1208" + kFive + "1a0100" + name("x"),
       "x: 1*x0 + 2 <= 5; "},
      {"a repeated name replaces, in the first's position",
       "0a00 0a00" + delimited_hex("0a", kX0) + "1218" + kOne + kTwo + kFive + "1a03000102" + name("a") + name("b") +
           name("a"),
       "a: 1*x0 >= 5; b: == 2; "},
      {"code 3", "0a00 1208" + kOne + "1a0103" + name("a"),
       "fault: internal error: entered unreachable code: undefined comparator '3'"},
      {"a bad left-hand side before a bad code", "0a021805 1208" + kOne + "1a0103" + name("a"),
       "decoding failed: failed to decode Protobuf message: SerExpression.offset: invalid wire type: Varint "
       "(expected SixtyFourBit)"},
      {"a bad code before a bad name", "0a00 1208" + kOne + "1a0109" + name("1a"),
       "fault: internal error: entered unreachable code: undefined comparator '9'"},
      {"a name the rules refuse", "0a00 1208" + kOne + "1a0100" + name("nan"),
       "fault: SerConstraintCollection: constraint name invalid: constraint names cannot start with one of 'inf, "
       "nan', is nan"},
      {"a name not UTF-8", "2201ff",
       "decoding failed: failed to decode Protobuf message: SerConstraintCollection.names: invalid string value: data "
       "is not UTF-8 encoded"},
      {"a code as a double", "1d00000000",
       "decoding failed: failed to decode Protobuf message: SerConstraintCollection.comparators: invalid wire type: "
       "ThirtyTwoBit (expected Varint)"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.payload), c.read) << c.what;
}

// An entry stored under the name "<NN>" counts as unnamed and takes an automatic name from the
// counter while it is read.
TEST(ConstraintCollectionMessage, UnnamedEntries) {
  const std::string two = "0a00 0a00 1210" + kOne + kTwo + "1a020000" + name("<NN>") + name("<NN>");
  const std::string first = read(two);
  // The counter is looked at after the read, which moved it on by two. If it stood at 5 before,
  // the entries are c5 and c6 and it now stands at 7, hence the offsets -2 and -1.
  EXPECT_EQ(first, next_auto_name(-2) + "*: <= 1; " + next_auto_name(-1) + "*: <= 2; ");
  // The names come from a counter that keeps moving, so the same bytes read twice give different
  // keys.
  EXPECT_NE(read(two), first);

  // A stored "c{k}", k the counter's next value, and an unnamed entry, in either order: the
  // unnamed one passes over "c{k}".
  for (bool stored_first : {true, false}) {
    // This has to be taken before the read below, which advances the counter.
    const std::string taken = next_auto_name();
    const std::string names = stored_first ? name(taken) + name("<NN>") : name("<NN>") + name(taken);
    // With the counter at 7 the stored name is c7 and the unnamed entry becomes c8. The right-hand
    // sides follow position, 1 for the first entry and 2 for the second, so they swap with the
    // order of the names.
    const std::string expected_unnamed = next_auto_name(1) + "*: <= " + (stored_first ? "2" : "1") + "; ";
    const std::string expected_taken = taken + ": <= " + (stored_first ? "1" : "2") + "; ";
    EXPECT_EQ(read("0a00 0a00 1210" + kOne + kTwo + "1a020000" + names),
              stored_first ? expected_taken + expected_unnamed : expected_unnamed + expected_taken)
        << stored_first;
  }
}

TEST(ConstraintCollectionMessage, KeysTravelNotOwnNames) {
  // "k" holds a constraint named "other" next to the constraint "other": two constraints, read
  // back under their keys, named by them.
  Vars f(Vtype::Binary);
  ConstraintCollection collection;
  collection.add_constraint(Constraint(Expression::from_var(f.x), 1.0, Comparator::Le, "k"));
  collection.add_constraint(Constraint(Expression::from_var(f.y), 2.0, Comparator::Ge, "other"));
  // set_constraint swaps the constraint under "k" but keeps the key, its position and the new
  // constraint's own name, which is how a key and a name come to differ.
  collection.set_constraint("k", Constraint(Expression::from_var(f.z), 3.0, Comparator::Eq, "other"));
  ASSERT_EQ(describe(collection), "k(other): 1*x2 == 3; other: 1*x1 >= 2; ");
  EXPECT_EQ(describe(v0::SerConstraintCollection::decode_from_bytes(v0::encode_constraint_collection_message(collection),
                                                                    f.env)),
            "k: 1*x2 == 3; other: 1*x1 >= 2; ");

  // An automatic name reads back as a given one.
  ConstraintCollection automatic;
  const std::string key = automatic.add_constraint(Constraint(Expression::from_var(f.x), 1.0, Comparator::Le));
  // The replacement has no given name either, so the constraint under this key still carries the
  // automatic flag before it is written.
  automatic.set_constraint(key, Constraint(Expression::from_var(f.x), 1.0, Comparator::Le));
  EXPECT_TRUE(automatic.get(key).auto_name());
  const ConstraintCollection back =
      v0::SerConstraintCollection::decode_from_bytes(v0::encode_constraint_collection_message(automatic), f.env);
  // Only the key is in the message, so the constraint read back takes it as an ordinary name and
  // the flag is lost.
  EXPECT_EQ(back.get(key).name(), key);
  EXPECT_FALSE(back.get(key).auto_name());
}

TEST(ConstraintCollectionMessage, EntryPoints) {
  Vars f(Vtype::Binary);
  ConstraintCollection collection;
  collection.add_constraint(Constraint(f.x + 2.0 * f.y, 1.0, Comparator::Le, "a"));
  collection.add_constraint(Constraint(f.x * f.y, 0.0, Comparator::Eq, "b"));
  const auto payload = v0::encode_constraint_collection_message(collection);
  // Version 0 is written as no version field.
  const auto plain = tessaro_serializer::encode_constraint_collection(collection, false, std::nullopt);
  // The outer layer is the version wrapper and the inner one the compression container, which is
  // present even when compression is off.
  EXPECT_EQ(to_hex(plain), to_hex(tessaro_serializer::versioned_to_bytes(
                               0, tessaro_serializer::compress_bytes(payload, false, std::nullopt))));
  // A missing version, V0 and V1 all have to lead to the same reading of this payload.
  for (auto version : {std::optional<Version>(), std::optional(Version::V0), std::optional(Version::V1)}) {
    const ConstraintCollection read = tessaro_serializer::decode_constraint_collection(Versioned{payload, version}, f.env);
    EXPECT_EQ(describe(read), describe(collection));
    // This is the check that covers the product x * y in "b", which the description leaves out.
    EXPECT_TRUE(read == collection);
    // The decoded expressions must be tied to the environment passed in, not to a copy, or they
    // could not be combined with the caller's variables.
    EXPECT_TRUE(read.get("a").lhs().env().same(f.env));
  }
  const auto compressed = tessaro_serializer::encode_constraint_collection(collection, true, 3);
  // The layers come off in reverse order, version wrapper first. The comparison is made on the
  // decompressed payload, so the test does not depend on the exact compressed bytes.
  const Versioned container =
      tessaro_serializer::decompress_versioned(tessaro_serializer::versioned_from_bytes(compressed));
  EXPECT_EQ(to_hex(container.data), to_hex(payload));
}

TEST(ConstraintCollectionMessage, DebugText) {
  // The left-hand side 18 05 is not a valid expression, as the offset case in Reads shows. Parsing
  // the outer message still succeeds because it keeps each side as raw bytes (24 and 5), and only
  // decode_from_bytes looks inside.
  const auto bytes = from_hex(delimited_hex("0a", "1805") + "1208" + kOne + "1a0102" + name("a"));
  EXPECT_EQ(tessaro_serializer::wire::debug_text(tessaro_serializer::parse_message<v0::SerConstraintCollection>(bytes)),
            "SerConstraintCollection { lhsides: [[24, 5]], rhsides: [1.0], comparators: [2], names: [\"a\"] }");
}

}  // namespace
