// The protobuf wire codec: encodings against the public protobuf runtime, and the reader's
// acceptance rules and failure texts on hand-made input.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "util/siphash.hpp"
#include "error/error.hpp"
#include "hex_bytes.hpp"
#include "serializer/encode.hpp"
#include "serializer/versionize.hpp"
#include "serializer/wire/message.hpp"

namespace {

namespace wire = tessaro_serializer::wire;
using wire::Bytes;

// Gives the exact bit pattern, without leading zeros: 1.0 is 3ff0000000000000 and 0.0 is 0, while
// -0.0 is 8000000000000000 and so stays distinct from it.
std::string bits_hex(double value) {
  std::ostringstream out;
  out << std::hex << std::bit_cast<std::uint64_t>(value);
  return out.str();
}

// The test messages, field lists as the system's messages are.

struct Inner {
  std::vector<bool> values;
  std::string label;

  using Layout = wire::message<"Inner", wire::field<1, "values", &Inner::values>, wire::field<2, "label", &Inner::label>>;
};

// Covers singular, repeated, optional and embedded members in one message. The field numbers cross
// 15 on purpose of coverage: a key is number * 8 + wire type, so fields 1 to 15 take one key byte
// and 16 to 20 take two. Field 19 as a packed run has key 154, written 9a 01.
struct Sample {
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  bool flag = false;
  double real = 0.0;
  std::string text;
  Bytes blob;
  std::vector<double> reals;
  std::vector<std::uint32_t> ids;
  // The underscore avoids the C++ keyword; the field's name in the layout is still "signed".
  std::vector<std::int32_t> signed_;
  std::vector<bool> flags;
  std::vector<std::string> names;
  std::vector<Bytes> blobs;
  std::optional<std::uint64_t> maybe;
  std::optional<Inner> inner;
  std::vector<Inner> items;
  std::optional<double> opt_real;
  std::vector<std::uint64_t> counts;
  std::vector<std::int64_t> wide;

  using Layout = wire::message<
      "Sample", wire::field<1, "u32", &Sample::u32>, wire::field<2, "u64", &Sample::u64>,
      wire::field<3, "i32", &Sample::i32>, wire::field<4, "i64", &Sample::i64>, wire::field<5, "flag", &Sample::flag>,
      wire::field<6, "real", &Sample::real>, wire::field<7, "text", &Sample::text>,
      wire::field<8, "blob", &Sample::blob>, wire::field<9, "reals", &Sample::reals>,
      wire::field<10, "ids", &Sample::ids>, wire::field<11, "signed", &Sample::signed_>,
      wire::field<12, "flags", &Sample::flags>, wire::field<13, "names", &Sample::names>,
      wire::field<14, "blobs", &Sample::blobs>, wire::field<15, "maybe", &Sample::maybe>,
      wire::field<16, "inner", &Sample::inner>, wire::field<17, "items", &Sample::items>,
      wire::field<18, "opt_real", &Sample::opt_real>, wire::field<19, "counts", &Sample::counts>,
      wire::field<20, "wide", &Sample::wide>>;
};

// Stands in for the model message until it exists: its `sense` is a string field 5.
struct SerModel {
  Bytes objective, constraints, environment;
  std::string name, sense;

  using Layout = wire::message<"SerModel", wire::field<1, "objective", &SerModel::objective>,
                               wire::field<2, "constraints", &SerModel::constraints>,
                               wire::field<3, "environment", &SerModel::environment>,
                               wire::field<4, "name", &SerModel::name>, wire::field<5, "sense", &SerModel::sense>>;
};

// A message that nests itself, for the depth limit.
struct Node {
  // Node is still incomplete here, which std::vector allows for a member as long as the type is
  // complete before the vector's members are used.
  std::vector<Node> children;

  using Layout = wire::message<"Node", wire::field<1, "children", &Node::children>>;
};

// A canonical text of a Sample, doubles by their bits, so that NaN and -0.0 compare exactly.
std::string describe(const Inner& m) {
  std::string out = "{" + m.label + "|";
  for (bool v : m.values) out += v ? '1' : '0';
  return out + "}";
}

// Two samples are equal when their texts are. Optional members print "-" when absent, so an absent
// value differs from a present zero, and text and blobs are put in hex so that unprintable bytes
// remain readable in a failure.
std::string describe(const Sample& m) {
  std::ostringstream out;
  out << "u32=" << m.u32 << " u64=" << m.u64 << " i32=" << m.i32 << " i64=" << m.i64 << " flag=" << m.flag
      << " real=" << bits_hex(m.real) << " text=" << to_hex(std::span(reinterpret_cast<const std::uint8_t*>(m.text.data()), m.text.size()))
      << " blob=" << to_hex(m.blob) << " reals=";
  for (double v : m.reals) out << bits_hex(v) << ',';
  out << " ids=";
  for (auto v : m.ids) out << v << ',';
  out << " signed=";
  for (auto v : m.signed_) out << v << ',';
  out << " flags=";
  // No separator is needed here, since each flag prints as a single 0 or 1.
  for (bool v : m.flags) out << v;
  out << " names=";
  for (const auto& v : m.names) out << '[' << v << ']';
  out << " blobs=";
  for (const auto& v : m.blobs) out << '[' << to_hex(v) << ']';
  out << " maybe=" << (m.maybe ? std::to_string(*m.maybe) : "-");
  out << " inner=" << (m.inner ? describe(*m.inner) : "-") << " items=";
  for (const auto& v : m.items) out << describe(v);
  out << " opt_real=" << (m.opt_real ? bits_hex(*m.opt_real) : "-") << " counts=";
  for (auto v : m.counts) out << v << ',';
  out << " wide=";
  for (auto v : m.wide) out << v << ',';
  return out.str();
}

// Reads the values of one fixture line back into a Sample (see gen_protobuf_vectors.py).
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  // An empty value stands for an empty list, not for a list with one empty element.
  if (text.empty()) return parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) parts.push_back(part);
  // getline yields nothing after a trailing separator: "a," would give just "a". This adds the
  // empty last part, so the result is "a" and "".
  if (text.back() == sep) parts.emplace_back();
  return parts;
}

// The first character is a marker and is dropped, the rest is hex. The marker keeps an empty
// string visible in a list, as a lone marker between separators. An empty argument makes substr
// throw std::out_of_range, so the marker is required.
std::string text_of(const std::string& x_hex) {
  Bytes raw = from_hex(x_hex.substr(1));
  return std::string(raw.begin(), raw.end());
}

// The fixture holds a double as its 64 bits in hex, so NaN payloads and the sign of zero survive:
// 3ff0000000000000 reads as 1.0.
double double_of(const std::string& hex) { return std::bit_cast<double>(std::stoull(hex, nullptr, 16)); }

// Expects the label, a colon, then comma-separated flags: "x61:1,0" gives label "a" and values
// true, false. The label is in hex and cannot hold a colon itself, so the first colon found is the
// separator.
Inner inner_of(const std::string& text) {
  const std::size_t colon = text.find(':');
  Inner inner{{}, text_of(text.substr(0, colon))};
  for (const std::string& v : split(text.substr(colon + 1), ',')) inner.values.push_back(v == "1");
  return inner;
}

// Two encodings of the same values. The encoder must produce `packed`; the decoder must read both
// to `values`.
struct Vector {
  Bytes packed, unpacked;
  Sample values;
};

// Each line that is neither empty nor a # comment holds space-separated key=value items. Spaces
// can separate them because texts and blobs are stored in hex. A file that cannot be opened gives
// an empty list, which the caller has to check.
std::vector<Vector> load_vectors() {
  std::vector<Vector> out;
  std::ifstream in(TESSARO_FIXTURES_DIR "/protobuf_vectors.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::map<std::string, std::string> kv;
    for (const std::string& item : split(line, ' ')) {
      const std::size_t eq = item.find('=');
      kv[item.substr(0, eq)] = item.substr(eq + 1);
    }
    Vector v;
    v.packed = from_hex(kv["packed"]);
    v.unpacked = from_hex(kv["unpacked"]);
    Sample& s = v.values;
    // Parsed in 64 bits and then narrowed, as std::stoi would throw for values above 2^31 - 1.
    s.u32 = static_cast<std::uint32_t>(std::stoull(kv["u32"]));
    s.u64 = std::stoull(kv["u64"]);
    s.i32 = std::stoi(kv["i32"]);
    s.i64 = std::stoll(kv["i64"]);
    s.flag = kv["flag"] == "1";
    s.real = double_of(kv["real"]);
    s.text = text_of(kv["text"]);
    const std::string blob = text_of(kv["blob"]);
    s.blob.assign(blob.begin(), blob.end());
    for (const auto& x : split(kv["reals"], ',')) s.reals.push_back(double_of(x));
    for (const auto& x : split(kv["ids"], ',')) s.ids.push_back(static_cast<std::uint32_t>(std::stoull(x)));
    for (const auto& x : split(kv["signed"], ',')) s.signed_.push_back(std::stoi(x));
    for (const auto& x : split(kv["flags"], ',')) s.flags.push_back(x == "1");
    for (const auto& x : split(kv["names"], ',')) s.names.push_back(text_of(x));
    for (const auto& x : split(kv["blobs"], ',')) {
      const std::string b = text_of(x);
      s.blobs.emplace_back(b.begin(), b.end());
    }
    for (const auto& x : split(kv["counts"], ',')) s.counts.push_back(std::stoull(x));
    for (const auto& x : split(kv["wide"], ',')) s.wide.push_back(std::stoll(x));
    // Presence of the key is presence of the field. It has to be asked with count, because
    // operator[] would insert an empty string, and std::stoull throws on that.
    if (kv.count("maybe")) s.maybe = std::stoull(kv["maybe"]);
    if (kv.count("opt_real")) s.opt_real = double_of(kv["opt_real"]);
    if (kv.count("inner")) s.inner = inner_of(kv["inner"]);
    // Items are separated by semicolons because the flags inside each one already use commas.
    for (const auto& x : split(kv["items"], ';')) s.items.push_back(inner_of(x));
    out.push_back(std::move(v));
  }
  return out;
}

// Returns the text of the decode error. A decode that succeeds gives "(decoded)", which matches no
// expected text, so the comparison at the caller fails and shows what happened.
template <class M>
std::string decode_failure(std::string_view hex) {
  try {
    wire::decode<M>(from_hex(hex));
  } catch (const wire::DecodeError& error) {
    return error.text();
  }
  return "(decoded)";
}

Sample only_u32(std::uint32_t value) {
  Sample m;
  m.u32 = value;
  return m;
}

Sample decode_sample(std::string_view hex) { return wire::decode<Sample>(from_hex(hex)); }

// Records every write, to show that a sink sees the same bytes as the buffer.
struct ChunkSink {
  Bytes bytes;
  // This member is all that the writer asks of a sink; the hasher used below offers the same one.
  void write(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
};

TEST(WireCodec, MatchesTheProtobufRuntimeBothWays) {
  const std::vector<Vector> vectors = load_vectors();
  // Without this check an unreadable or empty fixture file would leave the loop with nothing to do
  // and the test would pass.
  ASSERT_GE(vectors.size(), 100u);
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const Vector& v = vectors[i];
    SCOPED_TRACE("fixture line " + std::to_string(i + 2));
    const Bytes encoded = wire::encode(v.values);
    EXPECT_EQ(to_hex(encoded), to_hex(v.packed));
    EXPECT_EQ(wire::encoded_len(v.values), v.packed.size());
    // Compared through describe because NaN is unequal to itself, so comparing the doubles
    // directly would fail on a correct round trip.
    EXPECT_EQ(describe(wire::decode<Sample>(v.packed)), describe(v.values));
    EXPECT_EQ(describe(wire::decode<Sample>(v.unpacked)), describe(v.values));

    // Streaming gives the same bytes, to any sink, a hasher included.
    ChunkSink chunks;
    EXPECT_EQ(wire::write_to(chunks, v.values), v.packed.size());
    EXPECT_EQ(chunks.bytes, v.packed);
    // One hasher gets the message in the writer's pieces, the other in one call. Equal results
    // require the hash to depend on the bytes alone and not on where the writes are cut.
    tessaro_util::SipHasher13 streamed, whole;
    wire::write_to(streamed, v.values);
    whole.write(v.packed.data(), v.packed.size());
    EXPECT_EQ(streamed.finish(), whole.finish());
  }
}

TEST(WireCodec, VarintsAtTheirBoundaries) {
  struct Case {
    std::uint64_t value;
    const char* hex;
  };
  // A varint holds seven bits per byte, lowest first, with the top bit set on each byte but the
  // last. 300 is 2 * 128 + 44, so it becomes ac (44 + 128) and 02. Nine bytes carry 63 bits, so
  // 2^63 and above need a tenth, which holds one bit.
  const Case cases[] = {
      {0, "00"},
      {1, "01"},
      {127, "7f"},
      {128, "8001"},
      {300, "ac02"},
      {16383, "ff7f"},
      {16384, "808001"},
      {(1ull << 32), "8080808010"},
      {(1ull << 63), "80808080808080808001"},
      {~0ull, "ffffffffffffffffff01"},
  };
  for (const Case& c : cases) {
    ChunkSink sink;
    wire::Writer<ChunkSink> out(sink);
    out.varint(c.value);
    EXPECT_EQ(to_hex(sink.bytes), c.hex);
    EXPECT_EQ(wire::varint_len(c.value), sink.bytes.size());
    // The prefix 10 is the key of field 2 with wire type 0 (2 * 8 + 0 = 16), so the same bytes are
    // read back as u64.
    EXPECT_EQ(decode_sample(std::string("10") + c.hex).u64, c.value);
  }
}

TEST(WireCodec, WriterLeavesOutDefaultsAndKeepsPresence) {
  EXPECT_TRUE(wire::encode(Sample{}).empty());

  struct Case {
    const char* what;
    Sample message;
    const char* hex;
  };
  Sample negative_zero;
  // Negative zero compares equal to 0.0 and is left out of a plain field. The same value in
  // opt_real below is written, since there presence decides and not the value.
  negative_zero.real = -0.0;
  Sample nan;
  // The lowest mantissa bit is set so that the expected bytes, 01 first and f8 7f last, show both
  // the little-endian order and that the payload is kept.
  nan.real = std::bit_cast<double>(0x7ff8000000000001ull);
  Sample present_zeros;
  present_zeros.maybe = 0;
  present_zeros.opt_real = -0.0;
  present_zeros.inner = Inner{};
  // Leaving out defaults applies to singular fields. Dropping an empty element of a list would
  // shorten the list and shift those after it.
  Sample empty_elements;
  empty_elements.names = {"", "a"};
  empty_elements.blobs = {{}};
  empty_elements.items = {Inner{}};
  Sample negative;
  // An int32 is widened to 64 bits before it is written, so a negative one takes ten bytes. The
  // packed run {-2, 1} is therefore 0b long: ten bytes for -2 and one for 1.
  negative.i32 = -1;
  negative.signed_ = {-2, 1};
  Sample keys;
  keys.counts = {5};
  keys.wide = {-1};

  const Case cases[] = {
      {"-0.0 is a default", negative_zero, ""},
      {"NaN is written with its bits", nan, "310100000000 00f87f"},
      {"optional and embedded fields are written when present", present_zeros,
       "7800 82 0100 91010000000000000080"},
      {"every element of a repeated text or bytes field", empty_elements, "6a00 6a0161 7200 8a0100"},
      {"int32 sign-extends to ten bytes", negative,
       "18ffffffffffffffffff01 5a0b feffffffffffffffff01 01"},
      {"two-byte keys", keys, "9a010105 a2010aff ffffffffffffffff01"},
  };
  for (const Case& c : cases) {
    // The expected hex goes through from_hex and back to drop the spaces that group it for
    // reading.
    EXPECT_EQ(to_hex(wire::encode(c.message)), to_hex(from_hex(c.hex))) << c.what;
  }
}

// Inner messages written straight into the outer one, as the writers that stream do: encoded
// fields, and fields computed by member functions.
struct Wrapper {
  Sample empty, full;

  // Returns a temporary built for each call, so the layout must work with a value that has no
  // lasting address. With full.u32 at 7 it gives 8.
  Sample next() const { return only_u32(full.u32 + 1); }

  using Layout = wire::message<"Wrapper",
                               wire::field<1, "empty", &Wrapper::empty, wire::encoded>,  // left out when empty
                               wire::field<2, "full", &Wrapper::full, wire::encoded>,
                               wire::field<3, "embedded", &Wrapper::empty>,  // written also when empty
                               wire::field<4, "next", &Wrapper::next, wire::encoded>>;
};

TEST(WireCodec, InnerMessagesWrittenInPlace) {
  const Wrapper wrapper{Sample{}, only_u32(7)};
  // Field 2 is 12 02 08 07, field 3 is 1a 00 and field 4 is 22 02 08 08, ten bytes in all. Fields
  // 1 and 3 read the same empty member: the encoded form drops it, the embedded form writes a
  // length of zero.
  EXPECT_EQ(to_hex(wire::encode(wrapper)), "120208071a00220208" "08");
  EXPECT_EQ(wire::encoded_len(wrapper), 10u);
}

// A field list in another order than its numbers: written in number order, printed in its own.
struct Listed {
  std::int64_t later = 0;
  std::vector<std::string> words;
  std::optional<Inner> inner;
  std::vector<Inner> items;
  std::int32_t first = 0;
  std::optional<std::uint32_t> maybe;

  using Layout = wire::message<"Listed", wire::field<3, "later", &Listed::later>,
                               wire::field<1, "words", &Listed::words>, wire::field<5, "inner", &Listed::inner>,
                               wire::field<6, "items", &Listed::items>, wire::field<2, "first", &Listed::first>,
                               wire::field<4, "maybe", &Listed::maybe>>;
};

TEST(WireCodec, FieldListsWriteInNumberOrderAndPrintInTheirOwn) {
  Listed m;
  m.later = -2;
  m.words = {"a", ""};
  m.inner = Inner{{true}, "x"};
  m.items = {Inner{}};
  m.first = 1;
  // The keys run 0a, 10, 18, 2a, 32 for fields 1, 2, 3, 5 and 6; the absent field 4 leaves no
  // trace. The empty second word stays as 0a 00, the empty item as 32 00.
  const std::string hex = "0a0161 0a00 1001 18feffffffffffffffff01 2a06 0a0101 120178 3200";
  EXPECT_EQ(to_hex(wire::encode(m)), to_hex(from_hex(hex)));
  const Listed back = wire::decode<Listed>(from_hex(hex));
  EXPECT_EQ(wire::debug_text(back), wire::debug_text(m));
  EXPECT_EQ(wire::debug_text(m),
            "Listed { later: -2, words: [\"a\", \"\"], inner: Some(Inner { values: [true], label: \"x\" }), "
            "items: [Inner { values: [], label: \"\" }], first: 1, maybe: None }");
  // A present zero must print as Some(0) and not as None. The closing brace in the pattern also
  // checks that `maybe` stays last in the text, though its number is 4.
  m.maybe = 0;
  EXPECT_NE(wire::debug_text(m).find("maybe: Some(0) }"), std::string::npos);
}

TEST(WireCodec, ReaderAcceptanceRules) {
  // A singular field met twice keeps its last value; an embedded message met twice merges.
  Sample last = decode_sample("0801 0802 3a0161 3a0162 420101 4200 820103 120161 820103 0a0101");
  EXPECT_EQ(last.u32, 2u);
  EXPECT_EQ(last.text, "b");
  // The second blob has length zero and still replaces the first: an empty value that is sent
  // counts as a value.
  EXPECT_TRUE(last.blob.empty());
  ASSERT_TRUE(last.inner);
  // The first occurrence of field 16 brings the label, the second the flag. Replacing instead of
  // merging would lose the label.
  EXPECT_EQ(describe(*last.inner), "{a|1}");

  // Repeated fields append in order of arrival, packed and unpacked runs mixed.
  Sample mixed = decode_sample(
      "5001 52020203 5004 "
      "49000000000000f03f 4a10 0000000000000040 0000000000000840 "
      "6001 620200 01 6000");
  // Key 50 is field 10 as a single varint, 52 the same field as a packed run, so 1, then 2 and 3,
  // then 4 arrive in that order.
  EXPECT_EQ(mixed.ids, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(mixed.reals, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(mixed.flags, (std::vector<bool>{true, false, true, false}));

  // uint32 and int32 keep the low 32 bits; any non-zero varint is true, 2^32 included.
  EXPECT_EQ(decode_sample("088080808010").u32, 0u);
  // The varint is 2^32 + 1, of which the low 32 bits leave 1.
  EXPECT_EQ(decode_sample("088180808010").u32, 1u);
  // The five-byte form holds 2^32 - 1, whose low 32 bits are all ones and read as -1, the same as
  // the sign-extended ten-byte form on the next line.
  EXPECT_EQ(decode_sample("18ffffffff0f").i32, -1);
  EXPECT_EQ(decode_sample("18ffffffffffffffffff01").i32, -1);
  // The test for non-zero has to come before any narrowing, since the low 32 bits of 2^32 are all
  // zero.
  EXPECT_TRUE(decode_sample("288080808010").flag);
  EXPECT_FALSE(decode_sample("2801 2800").flag);

  // Unknown fields of every wire type are skipped, groups with whatever they hold.
  Sample skipped = decode_sample(
      "f00196 01 f1010102030405060708 f2010261 62 f50101020304 "
      "f301 0801 fb01 1201ff fc01 f401 0807");
  // The group's content must not be matched to Sample: its 12 01 ff would be a wrong wire type for
  // u64 and fail. The 08 07 after the end group shows that reading resumes at the right byte.
  EXPECT_EQ(describe(skipped), describe(only_u32(7)));
}

// A room keeps a list's first entries, packed and unpacked runs alike, counts them all, and leaves
// every other list and the checks of the entries it drops as they are.
TEST(WireCodec, RoomsKeepTheFirstEntriesAndCountThemAll) {
  const std::string mixed =
      "5001 52020203 5004 "
      "49000000000000f03f 4a10 0000000000000040 0000000000000840 4a08 0000000000001040 "
      "6001 620200 01 6000";
  struct Case {
    std::uint64_t ids_room, reals_room;
    std::vector<std::uint32_t> ids;
    std::vector<double> reals;
  };
  // The rooms end at different places: ids with room 2 stop inside the packed run 2, 3 and with
  // room 3 right after it, while reals with room 1 stop after the unpacked entry. Room 9 is larger
  // than the list and changes nothing.
  const Case cases[] = {
      {0, 0, {}, {}},
      {2, 1, {1, 2}, {1.0}},
      {3, 2, {1, 2, 3}, {1.0, 2.0}},
      {4, 4, {1, 2, 3, 4}, {1.0, 2.0, 3.0, 4.0}},
      {9, 9, {1, 2, 3, 4}, {1.0, 2.0, 3.0, 4.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ids_room) + ", " + std::to_string(c.reals_room));
    // Each room names a field number and how many entries to keep. Decoding writes the full count
    // back into `length`, so the array is made anew for each case.
    wire::Room rooms[] = {{10, c.ids_room}, {9, c.reals_room}};
    const Sample m = wire::decode<Sample>(from_hex(mixed), rooms);
    EXPECT_EQ(m.ids, c.ids);
    EXPECT_EQ(m.reals, c.reals);
    EXPECT_EQ(m.flags, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(rooms[0].length, 4u);
    EXPECT_EQ(rooms[1].length, 4u);
    // A list counts as cut when more entries arrived than were kept: with four entries, room 3
    // cuts and room 4 does not.
    EXPECT_EQ(rooms[0].cut(), c.ids_room < 4);
  }
  // Past its room a run is read all the same: its failures are those of a whole read.
  for (const char* hex : {"520301ff", "520201ffff01", "4a09000000000000f03f00", "4a0f000000000000f03f0000"}) {
    SCOPED_TRACE(hex);
    // The decode without rooms supplies the expected text, so the two reads are compared with each
    // other and not with a fixed message.
    std::string whole;
    try {
      wire::decode<Sample>(from_hex(hex));
    } catch (const wire::DecodeError& error) {
      whole = error.text();
    }
    // With no room at all each entry is dropped, yet a length beyond the input or a varint that
    // crosses the run's end must still be noticed.
    wire::Room rooms[] = {{10, 0}, {9, 0}};
    try {
      wire::decode<Sample>(from_hex(hex), rooms);
      ADD_FAILURE() << "decoded";
    } catch (const wire::DecodeError& error) {
      EXPECT_EQ(error.text(), whole);
    }
  }
  // An embedded message has no rooms: field 10 of an item is not the outer list.
  wire::Room inner_room[] = {{1, 0}};
  // In Inner, field 1 is the list `values`; if the room were handed down, its limit of 0 would
  // empty that list. Both flags are expected to stay.
  EXPECT_EQ(describe(wire::decode<Sample>(from_hex("8a0104 0a020101"), inner_room).items[0]), "{|11}");
}

// The survey meets the outermost fields only, with their values or lengths, and stops at a fault.
TEST(WireCodec, SurveyMeetsTheOutermostFields) {
  std::string met;
  // The third argument depends on the wire type: the number itself for a varint, the length for a
  // delimited field, and 0 for the eight-byte field and the group met here.
  const auto visit = [&](std::uint32_t number, wire::WireType type, std::uint64_t value) {
    met += std::to_string(number) + ":" + std::to_string(static_cast<int>(type)) + ":" + std::to_string(value) + " ";
  };
  wire::survey(from_hex("0896 01 52020203 8a0104 0a020101 49000000000000f03f f301 0801 f401 0807"), visit);
  // 96 01 is 22 + 128 = 150. The group appears once as 30:3:0; the field inside it and the one
  // inside item 17 are not reported.
  EXPECT_EQ(met, "1:0:150 10:2:2 17:2:4 9:1:0 30:3:0 1:0:7 ");
  met.clear();
  // Field 10 claims five bytes and four follow. The survey ends there without throwing or
  // reporting that field, and what it met before stands.
  wire::survey(from_hex("0801 5205 0102 0807"), visit);
  EXPECT_EQ(met, "1:0:1 ");
}

TEST(WireCodec, DecodeFailuresCarryTheirTextAndFieldContext) {
  struct Case {
    const char* hex;
    const char* text;  // after "failed to decode Protobuf message: "
  };
  // "buffer underflow" is for input that runs out, as in 3a0561, where five bytes are claimed and
  // one follows. "delimited length exceeded" is for a value that crosses the end of its enclosing
  // run while the input goes on, as in 4a0100, where a double starts in a run of one byte. A tenth
  // varint byte of 02 is refused because only one bit is left for it.
  const Case cases[] = {
      // Keys: no field context.
      {"ffffffffffffffffff02", "invalid varint"},
      {"80", "invalid varint"},
      {"00", "invalid tag value: 0"},
      {"0e", "invalid wire type value: 6"},
      {"07", "invalid wire type value: 7"},
      {"8080808010", "invalid key value: 4294967296"},
      // Values of known fields: the field's context.
      {"08ffffffffffffffffff02", "Sample.u32: invalid varint"},
      {"08", "Sample.u32: invalid varint"},
      {"3005", "Sample.real: invalid wire type: Varint (expected SixtyFourBit)"},
      {"3805", "Sample.text: invalid wire type: Varint (expected LengthDelimited)"},
      {"2c", "Sample.flag: invalid wire type: EndGroup (expected Varint)"},
      {"2b2c", "Sample.flag: invalid wire type: StartGroup (expected Varint)"},
      {"4d00000000", "Sample.reals: invalid wire type: ThirtyTwoBit (expected SixtyFourBit)"},
      {"310000", "Sample.real: buffer underflow"},
      {"3a0561", "Sample.text: buffer underflow"},
      {"3a01ff", "Sample.text: invalid string value: data is not UTF-8 encoded"},
      {"3a02c0af", "Sample.text: invalid string value: data is not UTF-8 encoded"},  // overlong
      {"3a03eda080", "Sample.text: invalid string value: data is not UTF-8 encoded"},  // surrogate
      {"3a04f4908080", "Sample.text: invalid string value: data is not UTF-8 encoded"},  // > U+10FFFF
      {"4a80808080808080808001", "Sample.reals: buffer underflow"},
      {"4a09000000000000000000", "Sample.reals: buffer underflow"},
      {"4a0100 00000000000000", "Sample.reals: delimited length exceeded"},
      {"52018001", "Sample.ids: delimited length exceeded"},
      // Inside an embedded message: innermost context first.
      {"82010312 01ff", "Inner.label: Sample.inner: invalid string value: data is not UTF-8 encoded"},
      {"82010211 00", "Inner.label: Sample.inner: invalid wire type: SixtyFourBit (expected LengthDelimited)"},
      {"8201021205 6162636465", "Sample.inner: delimited length exceeded"},
      {"820105 00", "Sample.inner: buffer underflow"},
      {"8a01020880", "Inner.values: Sample.items: invalid varint"},
      // Unknown fields: no context of their own.
      {"f401", "unexpected end group tag"},
      {"f301fc01", "unexpected end group tag"},
      {"f301", "invalid varint"},
      {"f1010000", "buffer underflow"},
      {"f50100", "buffer underflow"},
      {"f2010500", "buffer underflow"},
      {"f201ffffffffffffffffff01", "buffer underflow"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_failure<Sample>(c.hex), std::string("failed to decode Protobuf message: ") + c.text) << c.hex;
  }

  // The envelope's data sent as a varint.
  EXPECT_EQ(decode_failure<tessaro_serializer::SerVersioned>("1005"),
            "failed to decode Protobuf message: SerVersioned.data: invalid wire type: Varint (expected "
            "LengthDelimited)");

  // A reader reports it as Decoding with the whole text.
  try {
    // Key 2a is field 5 with a length, 09 counts the eight letters of "Minimize" plus an ff byte,
    // and that last byte makes the string invalid UTF-8.
    tessaro_serializer::parse_message<SerModel>(from_hex("2a094d696e696d697a65ff"));
    FAIL() << "decoded";
  } catch (const tessaro_error::TessaroError& error) {
    EXPECT_EQ(error.kind(), tessaro_error::ErrorKind::Decoding);
    EXPECT_EQ(error.plain_text(),
              "decoding failed: failed to decode Protobuf message: SerModel.sense: invalid string value: data is "
              "not UTF-8 encoded");
  }
}

// Embedded messages and groups share one depth limit of 100 levels below the outermost message.
TEST(WireCodec, NestingDepthLimit) {
  // Opens `depth` groups, puts `inside` into the innermost and closes them all. The keys are 30 *
  // 8 + 3 = 243 (f3 01) to start and 244 (f4 01) to end.
  auto groups = [](int depth, std::string inside = "") {
    std::string hex;
    for (int i = 0; i < depth; ++i) hex += "f301";  // field 30, start group
    hex += inside;
    for (int i = 0; i < depth; ++i) hex += "f401";
    return hex;
  };
  // Builds from the inside out, because each level's length prefix counts the bytes already
  // wrapped. The length goes through the varint writer since it outgrows one byte at 128. With
  // nothing inside, depth 1 is 0a 00: a node with one empty child.
  auto nodes = [](int depth, const std::string& inside_hex) {
    Bytes bytes = from_hex(inside_hex);
    for (int i = 0; i < depth; ++i) {
      Bytes outer{0x0a};
      ChunkSink length;
      wire::Writer<ChunkSink>(length).varint(bytes.size());
      outer.insert(outer.end(), length.bytes.begin(), length.bytes.end());
      outer.insert(outer.end(), bytes.begin(), bytes.end());
      bytes = std::move(outer);
    }
    return to_hex(bytes);
  };
  auto count = [](const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  const std::string limit = "failed to decode Protobuf message: recursion limit reached";

  // The 08 09 in the innermost group belongs to an unknown field and is dropped; the 08 05 after
  // all the groups is read as usual.
  EXPECT_EQ(describe(decode_sample(groups(100, "0809") + "0805")), describe(only_u32(5)));
  EXPECT_EQ(decode_failure<Sample>(groups(101)), limit);

  const Node deep = wire::decode<Node>(from_hex(nodes(100, "")));
  EXPECT_EQ(deep.children.size(), 1u);
  const std::string too_deep = decode_failure<Node>(nodes(101, ""));
  // Each message level adds its context as the error passes outwards, so the count equals the
  // depth at which the limit struck.
  EXPECT_EQ(count(too_deep, "Node.children: "), 101u);
  EXPECT_TRUE(too_deep.ends_with("recursion limit reached"));

  // 99 messages and one group make 100 levels and pass. A second group makes 101 and fails, which
  // separate counters for the two kinds would not notice.
  EXPECT_NO_THROW(wire::decode<Node>(from_hex(nodes(99, groups(1)))));
  const std::string shared = decode_failure<Node>(nodes(99, groups(2)));
  // Groups add no context of their own, so only the 99 message levels show in the text.
  EXPECT_EQ(count(shared, "Node.children: "), 99u);
  EXPECT_TRUE(shared.ends_with(": recursion limit reached"));
}

}  // namespace
