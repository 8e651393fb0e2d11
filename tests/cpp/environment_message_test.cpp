// The environment message: layout 0 written and read, layout 1 read, on hand-made bytes.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/var_ref.hpp"
#include "error_of.hpp"
#include "heap_use.hpp"
#include "hex_bytes.hpp"
#include "serializer/encodables.hpp"
#include "serializer/versions/v0/environment.hpp"
#include "serializer/versions/v1/environment.hpp"

namespace {

using namespace tessaro_core;
using tessaro_serializer::Version;
using tessaro_serializer::Versioned;
namespace v0 = tessaro_serializer::versions::v0;
namespace v1 = tessaro_serializer::versions::v1;

// A missing bound prints as "-", so it cannot be confused with a bound of 0. Whole numbers print
// without decimals, 5.0 as "5".
std::string side(const tessaro_types::Bound& bound) {
  if (!bound.is_bounded()) return "-";
  std::ostringstream out;
  out << bound.value();
  return out.str();
}

// "0 x Binary [0, 1] ~1; ...; next 2": the variables in environment order, then the next id.
std::string describe(const Environment& env) {
  std::ostringstream out;
  for (const auto& [id, v] : env.vars()) {
    out << id << ' ' << v.name.str() << ' ' << tessaro_types::to_string(v.vtype) << " [" << side(v.bounds.lower)
        << ", " << side(v.bounds.upper) << ']';
    // The number after "~" is the partner's id; a variable without a partner prints nothing here.
    if (v.inverted) out << " ~" << *v.inverted;
    out << "; ";
  }
  out << "next " << env.next_id();
  return out.str();
}

// In a fresh environment the names receive the ids 0, 1, 2 and so on, which the payloads below
// rely on.
void binaries(ArcEnv& env, std::initializer_list<const char*> names) {
  for (const char* name : names) env.insert(name, Vtype::Binary, std::nullopt);
}

// In the payload for "id 1 removed", 1002 is varcount 2, 1a020002 the binary ids 0 and 2, 3a0161
// and 3a0163 their names, 980103 variables_len 3 and a2010101 the ghost id 1. variables_len is the
// highest id plus one, except that an empty environment writes 1 and still reads back with next id
// 0.
TEST(EnvironmentMessage, WritesLayoutZero) {
  struct Case {
    const char* what;
    std::function<void(ArcEnv&)> build;
    const char* payload;
    const char* read_back;
  };
  const Case cases[] = {
      {"no variables: variables_len 1 alone", [](ArcEnv&) {}, "980101", "next 0"},
      {"id 1 removed", [](ArcEnv& env) {
         // Removing a middle id leaves a gap, and the gap must be written as a ghost so that "c"
         // keeps id 2.
         binaries(env, {"a", "b", "c"});
         env.remove(env.lookup("b"));
       },
       "1002 1a020002 3a0161 3a0163 980103 a2010101", "0 a Binary [0, 1]; 2 c Binary [0, 1]; next 3"},
      {"id 0 removed", [](ArcEnv& env) {
         binaries(env, {"a", "b", "c"});
         env.remove(env.lookup("a"));
       },
       "1002 1a020102 3a0162 3a0163 980103 a2010100", "1 b Binary [0, 1]; 2 c Binary [0, 1]; next 3"},
      {"the highest id removed: the next id is 9 again",
       [](ArcEnv& env) {
         // Id 9 lies above the highest remaining id, 8, so it is not a gap and no ghost is written
         // for it. The reader therefore hands it out again.
         binaries(env, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
         env.remove(env.lookup("j"));
       },
       "1009 1a09000102030405060708 3a0161 3a0162 3a0163 3a0164 3a0165 3a0166 3a0167 3a0168 3a0169 980109",
       "0 a Binary [0, 1]; 1 b Binary [0, 1]; 2 c Binary [0, 1]; 3 d Binary [0, 1]; 4 e Binary [0, 1]; "
       "5 f Binary [0, 1]; 6 g Binary [0, 1]; 7 h Binary [0, 1]; 8 i Binary [0, 1]; next 9"},
      {"Integer without lower bound",
       [](ArcEnv& env) { env.insert("i", Vtype::Integer, tessaro_types::LazyBounds{tessaro_types::Bound::unbounded(), 5.0}); },
       "1001 2a0100 4a0169 5a0100 620101 7208 0000000000001440 980101", "0 i Integer [-, 5]; next 1"},
      {"the second Integer's lower bound",
       [](ArcEnv& env) {
         // Bound values are stored only where the flag is true: the lower flags are [false, true]
         // and the single value 2 belongs to "j". A reader must advance through the values by the
         // flags, not by the variable's position.
         env.insert("i", Vtype::Integer, tessaro_types::LazyBounds{tessaro_types::Bound::unbounded(), std::nullopt});
         env.insert("j", Vtype::Integer, tessaro_types::LazyBounds{2.0, std::nullopt});
       },
       "1002 2a020001 4a0169 4a016a 5a020001 62020000 6a08 0000000000000040 980102",
       "0 i Integer [-, -]; 1 j Integer [2, -]; next 2"},
      {"Spin and Real",
       [](ArcEnv& env) {
         // Spin has no bound fields in the payload; its [-1, 1] follows from the type. Only the
         // Real variable writes flags and a value.
         env.insert("s", Vtype::Spin, std::nullopt);
         env.insert("r", Vtype::Real, tessaro_types::LazyBounds{-1.5, std::nullopt});
       },
       "1002 220100 320101 420173 520172 7a0101 82010100 8a0108 000000000000f8bf 980102",
       "0 s Spin [-1, 1]; 1 r Real [-1.5, -]; next 2"},
      {"x and ~x", [](ArcEnv& env) { env.insert_inverted(env.insert("x", Vtype::Binary, std::nullopt)); },
       "1002 1a0100 3a0178 980102 aa010101 b201027e78",
       "0 x Binary [0, 1] ~1; 1 ~x InvertedBinary [0, 1] ~0; next 2"},
  };
  for (const Case& c : cases) {
    // Each case needs a new environment, since ids continue from earlier insertions.
    ArcEnv env;
    c.build(env);
    const auto payload = v0::encode_environment_message(*env.read());
    // The expected text goes through from_hex and to_hex as well, which removes the spaces put in
    // for reading, and a mismatch prints as hex.
    EXPECT_EQ(to_hex(payload), to_hex(from_hex(c.payload))) << c.what;
    const Environment read = v0::SerEnvironment::decode_from_bytes(payload);
    EXPECT_EQ(describe(read), c.read_back) << c.what;
    // A decoded environment has an identity of its own even when its contents are equal, so
    // variables of the two are not interchangeable.
    EXPECT_NE(read.id(), env.id()) << c.what;
  }
}

// One message and what its reader makes of it. Success and failure share the last member, so a
// case needs no separate flag for the expected outcome.
struct ReadCase {
  const char* what;
  int layout;
  const char* payload;
  const char* read;  // the environment, or the Decoding text, or the fault's message
};

// An empty outcome means that nothing was thrown. The two kinds of result cannot be mixed up,
// because a description ends in "next" and a number and is therefore not empty.
std::string read_as(int layout, const std::string& hex) {
  const auto bytes = from_hex(hex);
  std::string read;
  const std::string outcome = outcome_of([&] {
    read = describe(layout == 0 ? v0::SerEnvironment::decode_from_bytes(bytes)
                                : v1::SerEnvironment::decode_from_bytes(bytes));
  });
  return outcome.empty() ? read : outcome;
}

// A list that runs short of names, flags or values ends in a fault, while a repeated id or name is
// a decoding error; surplus entries are ignored. In layout 1, binary_is_inverted decides who takes
// a partner id. With flags [false, true] and partner ids [5, 6], "a" takes none and "b" takes 5,
// the first in the list. Its partner's name "~b" is derived, not stored, and as 6 stays unread the
// next id is 6.
TEST(EnvironmentMessage, ReadsBothLayouts) {
  // Each case is read by the reader of its layout.
  const ReadCase cases[] = {
      {"no bytes", 0, "", "next 0"},
      {"no bytes", 1, "", "next 0"},
      {"~~x is no partner of ~x", 0, "1a0100 3a0178 aa01020102 b201027e78 b201037e7e78",
       "0 x Binary [0, 1] ~1; 1 ~x InvertedBinary [0, 1] ~0; 2 ~~x InvertedBinary [0, 1]; next 3"},
      {"~y without y", 0, "aa010100 b201027e79", "0 ~y InvertedBinary [0, 1]; next 1"},
      {"a third name is ignored", 0, "1a020001 3a0161 3a0162 3a0163", "0 a Binary [0, 1]; 1 b Binary [0, 1]; next 2"},
      {"unknown field 1 and the unread fields", 0, "0805 1007 1a0100 3a0178 a2010105",
       "0 x Binary [0, 1]; next 1"},
      {"ids in any order come out ascending", 0, "1a020500 3a0161 3a0162 220103 420173",
       "0 b Binary [0, 1]; 3 s Spin [-1, 1]; 5 a Binary [0, 1]; next 6"},
      {"a Real bound of 2.5", 0, "320100 520172 7a0101 82010100 8a0108 0000000000000440",
       "0 r Real [2.5, -]; next 1"},
      {"an Integer bound of 2.5", 0, "2a0100 4a0169 5a0101 620100 6a08 0000000000000440",
       "fault: SerEnvironment: a bound of integer variable 0 is refused: "
       "InvalidBounds(ErrString(\"Invalid lower bound for integer variable.\"))"},
      {"two ids, one name", 0, "1a020001 3a0161", "fault: SerEnvironment: binary_names has no entry at position 1"},
      {"no bound flags", 0, "2a0100 4a0169", "fault: SerEnvironment: integer_bounds_has_lower has no entry at position 0"},
      {"a bound value short", 0, "320100 520172 7a0100 82010101",
       "fault: SerEnvironment: real_bounds_upper is used up"},
      {"an id twice", 0, "1a020000 3a0161 3a0162", "decoding failed: SerEnvironment: variable id 0 occurs twice"},
      {"an id twice across types", 0, "1a0103 3a0161 220103 420162",
       "decoding failed: SerEnvironment: variable id 3 occurs twice"},
      {"a name twice", 0, "1a020001 3a0161 3a0161", "decoding failed: SerEnvironment: variable name 'a' occurs twice"},
      {"a name that is no UTF-8", 0, "1a0100 3a01ff",
       "decoding failed: failed to decode Protobuf message: SerEnvironment.binary_names: invalid string value: data is "
       "not UTF-8 encoded"},
      {"x and ~x, next_idx 2", 1, "1a0100 3a0178 a00102 aa010101 ba010101",
       "0 x Binary [0, 1] ~1; 1 ~x InvertedBinary [0, 1] ~0; next 2"},
      {"no flags: the partner ids are not read", 1, "1a0100 3a0178 aa010105", "0 x Binary [0, 1]; next 1"},
      {"[false, true] takes the first id", 1, "1a020002 3a0161 3a0162 aa01020506 ba01020001",
       "0 a Binary [0, 1]; 2 b Binary [0, 1] ~5; 5 ~b InvertedBinary [0, 1] ~2; next 6"},
      {"ids 0 and 3", 1, "1a020003 3a0161 3a0162", "0 a Binary [0, 1]; 3 b Binary [0, 1]; next 4"},
      {"next_idx 10", 1, "1a020003 3a0161 3a0162 a0010a", "0 a Binary [0, 1]; 3 b Binary [0, 1]; next 10"},
      {"next_idx 1 below the ids", 1, "1a020003 3a0161 3a0162 a00101", "0 a Binary [0, 1]; 3 b Binary [0, 1]; next 4"},
      {"the highest id: next id 2^32, with 2^32 - 1 ids unused", 1, "1a05ffffffff0f 3a0161",
       "decoding failed: SerEnvironment: the next variable id 4294967296 leaves 4294967295 lower ids unused, more "
       "than the message lists"},
      {"bounds as in layout 0", 1, "2a020001 4a0169 4a016a 5a020001 62020000 6a08 0000000000000040",
       "0 i Integer [-, -]; 1 j Integer [2, -]; next 2"},
      {"too few partner ids", 1, "1a020001 3a0161 3a0162 aa010105 ba01020101",
       "fault: SerEnvironment: inverted_binary is used up"},
      {"too few flags", 1, "1a020001 3a0161 3a0162 aa010105 ba010101",
       "fault: SerEnvironment: binary_is_inverted has no entry at position 1"},
      {"a partner id taken", 1, "1a020001 3a0178 3a0179 aa010101 ba01020100",
       "decoding failed: SerEnvironment: variable id 1 occurs twice"},
      {"a partner name taken", 1, "1a020001 3a0178 3a027e78 aa010105 ba01020100",
       "decoding failed: SerEnvironment: variable name '~x' occurs twice"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_as(c.layout, c.payload), c.read) << c.what;
}

TEST(EnvironmentMessage, TheHighestId) {
  // The map is filled directly, because reaching this id through insert would take 2^32
  // insertions.
  Environment::VarMap vars;
  // This is 2^32 - 1, the largest id 32 bits can hold. The next id after it no longer fits, which
  // is why the environment keeps it in 64 bits.
  vars.emplace(4294967295u, Variable::make("a", Vtype::Binary, std::nullopt));
  ArcEnv env(Environment(std::move(vars), std::uint64_t{1} << 32));
  // A walk over the variables of an expression does not size itself by the next id, 2^32.
  Expression e = Expression::from_var(env.lookup("a"));
  // Declared outside the lambda so that the result can be checked once the heap has been measured.
  std::size_t count = 0;
  // A table with one entry for each id below the next id would take 512 MiB even at one bit per
  // entry, far above this limit.
  EXPECT_LT(heap_use_of([&] { count = e.num_variables(); }).largest, 4096u);
  EXPECT_EQ(count, 1u);
  // Insertion must stop here: cut to 32 bits, the next id would wrap around to 0. The lower ids
  // are all unused, yet none of them is handed out instead.
  EXPECT_EQ(error_of([&] { env.insert("b", Vtype::Binary, std::nullopt); }),
            "internal Tessaro error: 'the environment has no variable ids left'");
}

// The sizes in a message are only claims by its sender. Reserving memory from them would let a
// message of a few bytes request gigabytes.
TEST(EnvironmentMessage, DeclaredSizesAllocateNothingLarge) {
  // varcount 2^32 - 1, variables_len 2^64 - 1, and one variable.
  const auto layout_0 = from_hex("10ffffffff0f 1a0100 3a0178 9801ffffffffffffffffff01 a2010100");
  // Here the large claim is next_idx, 2^32 - 1, which layout 1 does take into account.
  const auto layout_1 = from_hex("10ffffffff0f 1a0100 3a0178 a001ffffffff0f");
  // This decoding is not wrapped in error_of, so it has to succeed: the huge variables_len neither
  // sizes anything nor becomes the next id.
  EXPECT_LT(heap_use_of([&] { v0::SerEnvironment::decode_from_bytes(layout_0); }).largest, 4096u);
  // (Refused: the next id leaves 2^32 - 2 ids unused.)
  EXPECT_LT(heap_use_of([&] { error_of([&] { v1::SerEnvironment::decode_from_bytes(layout_1); }); }).largest, 4096u);
}

// Writing lists every unused id below the highest, so a reader believing one id near 2^32 would
// hand over an environment of one variable whose message is gigabytes long.
TEST(EnvironmentMessage, UnusedIdsBeyondWhatTheMessageListsAreRefused) {
  // Encodes a number as Protobuf does, seven bits per byte with the lowest group first and the top
  // bit set on all bytes but the last. For 300, the first byte is 0x2c with the top bit, ac, and
  // 300 >> 7 leaves 02, giving "ac02". The result is hex text, so its byte count is half its
  // length, which the length prefixes below depend on.
  const auto varint = [](std::uint64_t value) {
    std::string hex;
    for (; value >= 0x80; value >>= 7) hex += to_hex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(value | 0x80)});
    return hex + to_hex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(value)});
  };
  // One binary variable "x" under `id`, in either layout.
  const auto one_binary = [&](std::uint64_t id) { return "1a" + varint(varint(id).size() / 2) + varint(id) + "3a0178"; };
  // With a single variable under id 2^20, the ids 0 to 2^20 - 1 are unused. Those 2^20 ids are the
  // most that is accepted here when the message does not list them.
  const std::uint64_t limit = std::uint64_t{1} << 20;
  // The id 4294967294 makes the next id 4294967295. One of the ids below that is in use, which
  // leaves 4294967294 unused.
  const std::string refused = "decoding failed: SerEnvironment: the next variable id 4294967295 leaves 4294967294 "
                              "lower ids unused, more than the message lists";
  EXPECT_EQ(error_of([&] { v0::SerEnvironment::decode_from_bytes(from_hex(one_binary(4294967294))); }), refused);
  EXPECT_EQ(error_of([&] { v1::SerEnvironment::decode_from_bytes(from_hex(one_binary(4294967294))); }), refused);
  // One id further is one too many. Only the refusal is checked, not its text.
  EXPECT_NE(error_of([&] { v1::SerEnvironment::decode_from_bytes(from_hex(one_binary(limit + 1))); }), "");
  // The last accepted id, right beside the refused one, so a limit that is off by one shows up on
  // either side.
  EXPECT_EQ(v1::SerEnvironment::decode_from_bytes(from_hex(one_binary(limit))).next_id(), limit + 1);
  // A next id far above the variables (layout 1's next_idx) counts the same: the next variable
  // inserted takes it.
  EXPECT_NE(error_of([&] { v1::SerEnvironment::decode_from_bytes(from_hex("1a0100 3a0178 a001ffffffff0f")); }), "");
  // The variable has id 0, so next_idx 2^20 + 1 leaves the ids 1 to 2^20 unused: again exactly
  // 2^20, and accepted.
  EXPECT_EQ(v1::SerEnvironment::decode_from_bytes(from_hex("1a0100 3a0178 a001" + varint(limit + 1))).next_id(),
            limit + 1);

  // Layout 0 as the writer makes it, every unused id in `ghosts`: read back whatever their number.
  std::string ghosts;
  // Both ends are included, giving 2^20 + 1 ghosts, one more than is accepted when they are not
  // listed.
  for (std::uint64_t id = 0; id <= limit; ++id) ghosts += varint(id);
  // The same id that is refused without ghosts is used here. Two hex digits make one byte, hence
  // the halved length.
  const std::string listed = one_binary(limit + 1) + "a201" + varint(ghosts.size() / 2) + ghosts;
  // The message pays for its gaps by listing them, so the limit on unlisted ids does not apply.
  EXPECT_EQ(v0::SerEnvironment::decode_from_bytes(from_hex(listed)).next_id(), limit + 2);
}

TEST(EnvironmentMessage, EntryPoints) {
  // The message sits inside two wrappers: 1205 opens a field of 5 bytes, 1203 one of 3 bytes, and
  // 980101 is the empty environment.
  EXPECT_EQ(to_hex(tessaro_serializer::encode_environment(Environment(), false, std::nullopt)), "12051203980101");
  // Fields 21 and 23 as layout 1 means them, and field 22 as layout 0 does.
  const auto bytes = from_hex("1a0100 3a0178 aa010105 b201017a ba010101");
  // Bytes that come without a version are read as layout 0.
  for (auto version : {std::optional<Version>(), std::optional(Version::V0)}) {
    // Layout 0 takes field 21 as the ids of inverted variables and field 22 as their names. No
    // binary variable matches "z", so it has no partner, and field 23 is ignored.
    EXPECT_EQ(describe(*tessaro_serializer::decode_environment(Versioned{bytes, version}).read()),
              "0 x Binary [0, 1]; 5 z InvertedBinary [0, 1]; next 6");
  }
  // Layout 1 reads the same 5 as the id of x's partner because the flag in field 23 is true. The
  // partner's name comes from "x", and the "z" in field 22 is ignored.
  EXPECT_EQ(describe(*tessaro_serializer::decode_environment(Versioned{bytes, Version::V1}).read()),
            "0 x Binary [0, 1] ~5; 5 ~x InvertedBinary [0, 1] ~0; next 6");
}

TEST(EnvironmentMessage, DebugTextsAndClear) {
  // Two lists are filled first, so that the empty text below shows the effect of clear and not
  // just the state after construction.
  v0::SerEnvironment zero;
  zero.binary = {1};
  zero.ghosts = {0};
  zero.clear();
  // The debug text prints empty and zero fields too, whereas the encoded form leaves them out: an
  // empty environment is written without varcount.
  EXPECT_EQ(tessaro_serializer::wire::debug_text(zero),
            "SerEnvironment { varcount: 0, binary: [], inverted_binary: [], spin: [], integer: [], real: [], "
            "binary_names: [], inverted_binary_names: [], spin_names: [], integer_names: [], real_names: [], "
            "integer_bounds_has_lower: [], integer_bounds_has_upper: [], integer_bounds_lower: [], "
            "integer_bounds_upper: [], real_bounds_has_lower: [], real_bounds_has_upper: [], real_bounds_lower: [], "
            "real_bounds_upper: [], variables_len: 0, ghosts: [] }");
  v1::SerEnvironment one;
  // next_idx is optional, and the text shows it as Some(2), so that an absent value can be told
  // from a stored 0.
  one.next_idx = 2;
  one.binary_is_inverted = {true};
  EXPECT_EQ(tessaro_serializer::wire::debug_text(one),
            "SerEnvironment { varcount: 0, next_idx: Some(2), binary: [], binary_is_inverted: [true], "
            "inverted_binary: [], spin: [], integer: [], real: [], binary_names: [], spin_names: [], "
            "integer_names: [], real_names: [], integer_bounds_has_lower: [], integer_bounds_has_upper: [], "
            "integer_bounds_lower: [], integer_bounds_upper: [], real_bounds_has_lower: [], "
            "real_bounds_has_upper: [], real_bounds_lower: [], real_bounds_upper: [] }");
  one.clear();
  // clear has to make the value absent. Leaving a 0 behind would turn "not given" into a given
  // next id.
  EXPECT_FALSE(one.next_idx.has_value());
  EXPECT_TRUE(one.binary_is_inverted.empty());
}

}  // namespace
