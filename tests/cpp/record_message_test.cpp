// The byte form of transformation records: the three messages, their writing rules and readers,
// and the record's writer and reader on the byte container.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_of.hpp"
#include "hex_bytes.hpp"
#include "serializer/compress.hpp"
#include "serializer/versionize.hpp"
#include "test_passes.hpp"
#include "transpiler/manager.hpp"
#include "transpiler/record_message.hpp"
#include "zstd_tool.hpp"

namespace {

using namespace tessaro_transpiler;
using namespace test_passes;
using tessaro_serializer::Bytes;

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text_hex(std::string_view text) { return to_hex(text_bytes(text)); }

TransformationRecord decode(const Bytes& bytes) { return SerTransformationRecord::decode_from_bytes(bytes); }

// The record of one encoded entry.
Bytes record_of(const SerPassEntry& entry) {
  // The entry goes in as bytes already encoded, so a test can pair a kind with an id, name and
  // content that no PassEntry constructor here would produce, and see what the reader makes of
  // them.
  return SerTransformationRecord{{entry.encode_to_bytes()}}.encode_to_bytes();
}

// Both writers: the message built entry by entry, and the one written straight from the record.
Bytes written(const TransformationRecord& record) {
  const Bytes message = SerTransformationRecord::create(record).encode_to_bytes();
  // The message built entry by entry is the reference, so every record passed through here also
  // checks the direct writer. It has to be an EXPECT, since gtest's ASSERT macros return void and
  // this function returns the bytes.
  EXPECT_EQ(encode_transformation_record_message(record), message);
  return message;
}

// An entry's fields are tagged 0a for the kind, 12 for the id, 1a for the name and 22 for the
// content, each followed by its length. A record is a run of such entries, each under its own 0a,
// so a record without entries is no bytes at all and no bytes read back as one.
TEST(RecordMessage, WritingRulesByteForByte) {
  EXPECT_TRUE(written(TransformationRecord()).empty());
  EXPECT_TRUE(decode({}).entries.empty());

  // An empty nested record is written, as content of length 0.
  const TransformationRecord pipeline{{pipeline_entry("p", {})}};
  // The kind takes 2 + 19 bytes, the name 3 and the empty content 2, which makes 26, or 1a. With
  // the outer tag and length the message has 28 bytes. The closing 2200 must stay, because a
  // Pipeline without content is refused on reading.
  const std::string pipeline_hex = "0a1a" + text_field_hex("0a", "PassEntry::Pipeline") + "1a0170" + "2200";
  EXPECT_EQ(to_hex(written(pipeline)), pipeline_hex);
  EXPECT_EQ(from_hex(pipeline_hex).size(), 28u);
  EXPECT_EQ(decode(from_hex(pipeline_hex)), pipeline);

  // A present empty id is written; an empty artifact's data is not.
  const TransformationRecord transform{{transform_entry("", "t", {"a", {}})}};
  const Bytes bytes = written(transform);
  // 2 bytes of outer header, 2 + 20 for the kind, 2 for the empty id, 3 for the name and 2 + 3 for
  // the content make 34. The content is only the artifact's tag 0a0161; a data field would have
  // added 1200.
  EXPECT_EQ(bytes.size(), 34u);
  EXPECT_TRUE(to_hex(bytes).ends_with("12001a01742203" "0a0161")) << to_hex(bytes);
  EXPECT_EQ(decode(bytes), transform);
}

TEST(RecordMessage, EveryKindConvertsByTheTableWithItsDebugText) {
  const TransformationRecord nested{{analysis_entry("in")}};
  struct Case {
    PassEntry entry;
    std::string debug;
  };
  // The encoded form of the nested record as decimal bytes: 10, 25 opens an entry of 25 bytes, 10,
  // 19 the kind of 19 characters, and 26, 2 the name "in". It serves the Pipeline and the
  // ControlFlow case, which hold the same record.
  const std::string nested_bytes = "[10, 25, 10, 19, 80, 97, 115, 115, 69, 110, 116, 114, 121, 58, 58, 65, 110, "
                                   "97, 108, 121, 115, 105, 115, 26, 2, 105, 110]";
  // The table fixes where each kind keeps its parts. Transform and Composite put an encoded
  // artifact or record into content, ControlFlow has its own id in id and the branch in name, and
  // the analyses and Pipeline have no id. A Composite with nothing in it still gives Some([]), not
  // None.
  const Case cases[] = {
      {transform_entry("i", "t", {"a", {1, 2}}),
       R"(SerPassEntry { entry_type: "PassEntry::Transform", id: Some("i"), name: "t", content: Some([10, 1, 97, 18, 2, 1, 2]) })"},
      {analysis_entry("an"), R"(SerPassEntry { entry_type: "PassEntry::Analysis", id: None, name: "an", content: None })"},
      {meta_entry("m"), R"(SerPassEntry { entry_type: "PassEntry::MetaAnalysis", id: None, name: "m", content: None })"},
      {pipeline_entry("p", nested),
       R"(SerPassEntry { entry_type: "PassEntry::Pipeline", id: None, name: "p", content: Some()" + nested_bytes + ") }"},
      {control_flow_entry("cf", "then", nested),
       R"(SerPassEntry { entry_type: "PassEntry::ControlFlow", id: Some("cf"), name: "then", content: Some()" +
           nested_bytes + ") }"},
      {composite_entry("c", "x", {}),
       R"(SerPassEntry { entry_type: "PassEntry::Composite", id: Some("c"), name: "x", content: Some([]) })"},
  };
  for (const Case& c : cases) {
    SerPassEntry message = SerPassEntry::from(c.entry);
    EXPECT_EQ(debug_text(message), c.debug);
    const TransformationRecord one{{c.entry}};
    // Reading back gives the original entry, so the conversion is checked in both directions.
    // After clear() the optional fields must be None again rather than empty values, since the
    // reader tells the two apart.
    EXPECT_EQ(decode(record_of(message)), one) << c.debug;
    message.clear();
    EXPECT_EQ(debug_text(message), R"(SerPassEntry { entry_type: "", id: None, name: "", content: None })");
  }

  SerTransformationRecord record = SerTransformationRecord::create(TransformationRecord{{meta_entry("m")}});
  EXPECT_EQ(debug_text(record), "SerTransformationRecord { entries: [[10, 23, 80, 97, 115, 115, 69, 110, "
                                "116, 114, 121, 58, 58, 77, 101, 116, 97, 65, 110, 97, 108, 121, 115, 105, 115, "
                                "26, 1, 109]] }");
  // fill appends to what the message already holds: "m" from create stays and "n" is added, hence
  // 2 entries. A caller that reuses a message has to clear it first.
  SerTransformationRecord::fill(record, TransformationRecord{{meta_entry("n")}});
  EXPECT_EQ(record.entries.size(), 2u);
  record.clear();
  EXPECT_EQ(debug_text(record), "SerTransformationRecord { entries: [] }");
  EXPECT_EQ(debug_text(SerErasedArtifact::from({"tag", {7}})), R"(SerErasedArtifact { type_tag: "tag", data: [7] })");

  // The texts stand in the order of the enum's numeric values, because the loop casts the index to
  // PassEntryType. Reordering the enum without this array breaks the checks, and so does changing
  // a text, which is what stored records contain.
  const char* texts[] = {"PassEntry::Transform", "PassEntry::Analysis",    "PassEntry::Pipeline",
                         "PassEntry::Composite", "PassEntry::ControlFlow", "PassEntry::MetaAnalysis"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(to_string(static_cast<PassEntryType>(i)), texts[i]);
    EXPECT_EQ(pass_entry_type_from(texts[i]), static_cast<PassEntryType>(i));
  }
}

TEST(RecordMessage, ReadingIgnoresWhatAKindDoesNotUseAndReadsEmptyPartsAsEmpty) {
  for (const char* kind : {"PassEntry::Analysis", "PassEntry::MetaAnalysis"}) {
    // The content "zz" would fail if it were parsed as a message: 7a announces a field of 122
    // bytes and none follow. That the entry still reads shows that content is left alone for these
    // kinds.
    const TransformationRecord read = decode(record_of({kind, "x", "an", text_bytes("zz")}));
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].kind(), std::string(kind) == "PassEntry::Analysis" ? PassEntryKind::Analysis
                                                                                 : PassEntryKind::MetaAnalysis);
    EXPECT_EQ(outline(read), std::string(kind) == "PassEntry::Analysis" ? "A(an)" : "M(an)");
  }
  // Present but empty content is an empty record or an artifact with empty tag and data, while
  // absent content is an error, as RefusedBytes checks. The Pipeline's id is dropped without
  // complaint.
  EXPECT_EQ(decode(record_of({"PassEntry::Pipeline", "ignored", "p", Bytes{}})),
            (TransformationRecord{{pipeline_entry("p", {})}}));
  EXPECT_EQ(decode(record_of({"PassEntry::Transform", "", "", Bytes{}})),
            (TransformationRecord{{transform_entry("", "", {})}}));
  EXPECT_EQ(decode(record_of({"PassEntry::ControlFlow", "cf", "", Bytes{}})),
            (TransformationRecord{{control_flow_entry("cf", "", {})}}));
}

TEST(RecordMessage, RefusedBytes) {
  struct Case {
    Bytes bytes;
    std::string outcome;
  };
  const std::string no_variant = "decoding failed: Matching variant not found";
  // The name is always "n", so only the kind, the id and the content vary between the cases that
  // use this helper.
  const auto entry = [](const char* kind, std::optional<std::string> id, std::optional<Bytes> content) {
    return record_of({kind, std::move(id), "n", std::move(content)});
  };
  // Kinds are compared exactly, so another case or a trailing space matches no variant. With both
  // parts absent, a Transform reports the id first. The hand-written bytes cut a length short at
  // three depths: 0a05 promises 5 bytes and has none, and the error names the message and field
  // where reading stopped.
  const Case cases[] = {
      {entry("PassEntry::transform", "i", Bytes{}), no_variant},
      {entry("PassEntry::Transform ", "i", Bytes{}), no_variant},
      {entry("", "i", Bytes{}), no_variant},
      {entry("PassEntry::Transform", std::nullopt, std::nullopt), "fault: id was not serialized"},
      {entry("PassEntry::Composite", std::nullopt, Bytes{}), "fault: id was not serialized"},
      {entry("PassEntry::Transform", "i", std::nullopt), "fault: artifact was not serialized"},
      {entry("PassEntry::Composite", "i", std::nullopt), "fault: artifact was not serialized"},
      {entry("PassEntry::Pipeline", "i", std::nullopt), "fault: record was not serialized"},
      {entry("PassEntry::ControlFlow", std::nullopt, Bytes{}), "fault: name was not serialized"},
      {entry("PassEntry::ControlFlow", "cf", std::nullopt), "fault: record was not serialized"},
      {from_hex("0a1a" + text_field_hex("0a", "PassEntry::Pipeline") + "1a01ff" + "2200"),
       "decoding failed: failed to decode Protobuf message: SerPassEntry.name: invalid string value: data is not "
       "UTF-8 encoded"},
      {entry("PassEntry::Transform", "i", from_hex("0a05")),
       "decoding failed: failed to decode Protobuf message: SerErasedArtifact.type_tag: buffer underflow"},
      {entry("PassEntry::Pipeline", "i", from_hex("0a02" "0a01")),
       "decoding failed: failed to decode Protobuf message: SerPassEntry.entry_type: buffer underflow"},
      {from_hex("0a05"), "decoding failed: failed to decode Protobuf message: SerTransformationRecord.entries: "
                         "buffer underflow"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome_of([&] { decode(c.bytes); }), c.outcome) << to_hex(c.bytes);
}

// A record nested `levels` deep: pipelines, with a branch every third level.
TransformationRecord nested_record(std::size_t levels) {
  // Built from the inside out: the leaf comes first and level 1 is wrapped last, so it is
  // outermost. With 5 levels the order is p1, p2, the branch cf, p4, p5, leaf. The record is moved
  // into the entry and then assigned anew, so no level is copied.
  TransformationRecord record{{transform_entry("test::leaf", "leaf", {"tag", {1, 2, 3}})}};
  for (std::size_t level = levels; level > 0; --level) {
    PassEntry entry = level % 3 == 0 ? control_flow_entry("cf", "then", std::move(record))
                                     : pipeline_entry("p" + std::to_string(level), std::move(record));
    record = TransformationRecord{{std::move(entry)}};
  }
  return record;
}

TEST(RecordMessage, OneHundredNestedLevelsReadBackAndDeeperAreRefused) {
  const std::string limit = "decoding failed: failed to decode Protobuf message: recursion limit reached";
  const TransformationRecord hundred = nested_record(100);
  EXPECT_EQ(decode(written(hundred)), hundred);
  // The limit belongs to reading alone. Both writers still produce the message for 101 levels, and
  // the decoder refuses it.
  EXPECT_EQ(outcome_of([&] { decode(written(nested_record(101))); }), limit);

  // 10^5 pipelines, each record's only entry holding the next: the headers outside-in, then an
  // empty record.
  constexpr std::size_t kLevels = 100000;
  const Bytes kind = text_bytes("PassEntry::Pipeline");
  // Seven bits at a time, lowest first, with the high bit set on every byte but the last. For
  // example, 300 becomes ac 02.
  const auto varint = [](Bytes& out, std::size_t v) {
    for (; v >= 0x80; v >>= 7) out.push_back(static_cast<std::uint8_t>(v | 0x80));
    out.push_back(static_cast<std::uint8_t>(v));
  };
  const auto varint_len = [&](std::size_t v) {
    Bytes b;
    varint(b, v);
    return b.size();
  };
  // Lengths precede their content, so the sizes are worked out from the innermost level outwards
  // before anything is written. The last slot stays 0 for the empty record. The innermost entry is
  // 2 + 19 + 1 + 1 = 23 bytes and its record 25; one level further out they are 48 and 50.
  std::vector<std::size_t> record_size(kLevels + 1, 0), entry_size(kLevels + 1, 0);
  for (std::size_t level = kLevels; level-- > 0;) {
    const std::size_t inner = record_size[level + 1];
    entry_size[level] = 2 + kind.size() + 1 + varint_len(inner) + inner;
    record_size[level] = 1 + varint_len(entry_size[level]) + entry_size[level];
  }
  Bytes deep;
  deep.reserve(record_size[0]);
  // Content is the last field of an entry and the entry the last part of its record, so each
  // header is directly followed by the next level and nothing has to be closed afterwards. The
  // final length written is 0.
  for (std::size_t level = 0; level < kLevels; ++level) {
    deep.push_back(0x0a);
    varint(deep, entry_size[level]);
    deep.push_back(0x0a);
    deep.push_back(static_cast<std::uint8_t>(kind.size()));
    deep.insert(deep.end(), kind.begin(), kind.end());
    deep.push_back(0x22);
    varint(deep, record_size[level + 1]);
  }
  // A wrong size would make the decoder fail for another reason than depth, so the test stops here
  // if the sizes and the bytes disagree.
  ASSERT_EQ(deep.size(), record_size[0]);
  EXPECT_EQ(outcome_of([&] { decode(deep); }), limit);
}

TEST(RecordMessage, ARunsRecordRoundTrips) {
  // A pipeline inside a control-flow branch inside a pipeline, with every kind of entry.
  const Pipeline inner("inner",
                       {step<TestTransform>(Identity{"t"}), step<TestAnalysis>(Identity{"an", {}, {}, {"k"}})});
  // The lambda refers to inner, which must therefore outlive the run.
  const auto branch = step<TestControlFlow>(Identity{"if-else"}, [&](const Model&, const PassContext&) {
    return ControlFlowBranch{"then", {PipelineStep::from(inner), step<TestTransform>(Identity{"after"})}};
  });
  const Pipeline outer("outer", {branch, step<TestComposite>(Identity{"comp", {}, {}, {"c"}})});
  const TransformationRecord record =
      PassManager::from_steps({PipelineStep::from(outer), step<TestMeta>(Identity{"meta", {}, {}, {"m"}})})
          .run(Model())
          .record;
  // The outline is checked first to make sure that all six kinds occur, since the round trips
  // below prove little for a kind that is absent.
  ASSERT_EQ(outline(record), "P(outer)[C(if-else>then)[P(inner)[T(t) A(an)] T(after)] X(comp)] M(meta)");
  EXPECT_EQ(decode(written(record)), record);

  for (const std::optional<bool> compress : {std::optional<bool>(), std::optional<bool>(false), std::optional(true)}) {
    const Bytes container = encode_transformation_record(record, compress, std::nullopt);
    const auto versioned = tessaro_serializer::versioned_from_bytes(container);
    EXPECT_EQ(decode_transformation_record(tessaro_serializer::decompress_versioned(versioned)), record);
  }
}

// versioned_from_bytes, decompress_versioned, then the record's reader.
TransformationRecord read_container(const Bytes& bytes) {
  return decode_transformation_record(
      tessaro_serializer::decompress_versioned(tessaro_serializer::versioned_from_bytes(bytes)));
}

TEST(RecordContainer, TheEnvelopesAroundTheMessage) {
  const TransformationRecord specs{{analysis_entry("specs")}};
  // The entry has 21 + 7 = 28 bytes (1c) and the message 30 (1e). The inner envelope adds 121e,
  // giving 32 bytes (20), and the outer one adds 1220. Neither the version nor the compressed flag
  // is written when it has its default value.
  const std::string message_hex = "0a1c" + text_field_hex("0a", "PassEntry::Analysis") + "1a05" + text_hex("specs");
  EXPECT_EQ(from_hex(message_hex).size(), 30u);
  EXPECT_EQ(to_hex(encode_transformation_record(specs, false, std::nullopt)), "1220121e" + message_hex);
  // With compression unset, the third argument has no effect on the bytes.
  EXPECT_EQ(to_hex(encode_transformation_record(specs, std::nullopt, 9)), "1220121e" + message_hex);
  EXPECT_EQ(encode_transformation_record(specs, true, std::nullopt)[0], 0x12);
  EXPECT_TRUE(encode_transformation_record(TransformationRecord(), false, std::nullopt).empty());

  EXPECT_EQ(read_container(from_hex(message_hex)), specs);  // the bare message
  // Versions 0 and 1 are read alike, and a version 0 written out counts the same as an absent one;
  // 2 is refused.
  EXPECT_EQ(read_container(from_hex("0801" "1220" "121e" + message_hex)), specs);
  EXPECT_EQ(read_container(from_hex("0800" "1220" "121e" + message_hex)), specs);
  EXPECT_EQ(outcome_of([&] { read_container(from_hex("0802" "1220" "121e" + message_hex)); }),
            "fault: unkown version");
}

TEST_F(ZstdTool, TurnsACompressedRecordsFrameIntoItsMessage) {
  const TransformationRecord record = nested_record(5);
  const Bytes container = encode_transformation_record(record, true, 3);
  ASSERT_EQ(container[0], 0x12);
  const auto outer = tessaro_serializer::versioned_from_bytes(container);
  const auto middle = tessaro_serializer::compressed_from_bytes(outer.data);
  // This check must come before the tool runs: with -f and -c, zstd copies input it does not
  // recognise unchanged, so an uncompressed message would pass the comparison below.
  ASSERT_TRUE(middle.compressed);
  write_file(path("frame.zst"), middle.data);
  run("zstd -q -d -f -c " + path("frame.zst") + " > " + path("out"));
  EXPECT_EQ(read_file(path("out")), encode_transformation_record_message(record));
}

}  // namespace
