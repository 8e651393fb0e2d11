/*
 * Turns transformation records into nested wire messages and back. Writing goes through small view
 * structs that borrow from the record: a record yields its entries, an entry yields its content,
 * and content that is a nested record starts the same path again. Reading parses one message at a
 * time, picks a reader by the entry's type text, and recurses into nested records with a level
 * count that limits the depth. The kinds' wire numbers index both the table of texts and the table
 * of readers, so the two must agree.
 */
#include "transpiler/record_message.hpp"

#include <algorithm>
#include <array>
#include <ranges>
#include <type_traits>
#include <utility>
#include <variant>

#include "error/error.hpp"
#include "error/fault.hpp"
#include "serializer/compress.hpp"
#include "serializer/encode.hpp"
#include "transpiler/error.hpp"

namespace tessaro_transpiler {

namespace {

// The types' texts by their numbers. A number out of range does not compile; one given twice
// leaves another without its text.
constexpr std::array<std::string_view, kPassEntryKinds.size()> kTypeTexts = [] {
  // Indexed by wire number, not by the order of the alternatives: MetaAnalysis is the third kind
  // but has number 5, so its text lands in texts[5].
  std::array<std::string_view, kPassEntryKinds.size()> texts{};
#define TESSARO_PASS_ENTRY_TYPE_TEXT(kind, wire) texts.at(wire) = "PassEntry::" #kind;
  TESSARO_PASS_ENTRY_KINDS(TESSARO_PASS_ENTRY_TYPE_TEXT)
#undef TESSARO_PASS_ENTRY_TYPE_TEXT
  return texts;
}();
// There are as many slots as kinds, so a number used twice must leave some slot empty, which is
// what this looks for.
static_assert(std::ranges::none_of(kTypeTexts, [](std::string_view text) { return text.empty(); }),
              "the kinds' numbers in the byte form are 0, 1, ... each given once");

}  // namespace

// The index is not checked: `type` must be one of the enumerators.
std::string_view to_string(PassEntryType type) noexcept { return kTypeTexts[static_cast<std::size_t>(type)]; }

// Goes through the kinds' table because the two enums number the kinds differently: MetaAnalysis
// is 2 as a PassEntryKind, and a plain cast would make it Pipeline, whose wire number is 2.
PassEntryType pass_entry_type_of(PassEntryKind kind) noexcept {
  return static_cast<PassEntryType>(pass_entry_kind(kind).wire);
}

PassEntryType pass_entry_type_from(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kTypeTexts); ++i) {
    if (kTypeTexts[i] == text) return static_cast<PassEntryType>(i);
  }
  throw tessaro_error::variant_not_found();
}

namespace {

// ---- Writing straight from a record: no part of it is copied before it reaches the output ----

struct ArtifactWriter {
  // Borrowed, as in the other writers here: the record must stay alive and unchanged until the
  // encoding is done.
  const ErasedArtifact& artifact;

  std::string_view type_tag() const { return artifact.type_tag; }
  wire::View data() const { return artifact.data; }

  using Layout = ErasedArtifactFields<ArtifactWriter>;
};

// An entry's content: its artifact's message or its nested record's.
struct ContentWriter {
  // Exactly one of the two pointers is set by `parts_of`; `write` tests this one and otherwise
  // dereferences `record` unchecked.
  const ErasedArtifact* artifact = nullptr;
  const TransformationRecord* record = nullptr;

  // Not a field list like the other layouts, since the content is one of two different messages.
  // `write` is defined further down, once RecordWriter is complete.
  struct Layout {
    template <class Out>
    static void write(Out& out, const ContentWriter& content);
  };
};

// The parts of an entry as the table of SerPassEntry gives them, one overload for each kind.
struct Parts {
  std::optional<std::string_view> id;
  std::string_view name;
  std::optional<ContentWriter> content;
};

Parts parts_of(const PassEntry::Transform& e) { return {e.pass_id, e.pass_name, ContentWriter{&e.artifact, nullptr}}; }
Parts parts_of(const PassEntry::Analysis& e) { return {std::nullopt, e.pass_name, std::nullopt}; }
Parts parts_of(const PassEntry::MetaAnalysis& e) { return {std::nullopt, e.pass_name, std::nullopt}; }
Parts parts_of(const PassEntry::Pipeline& e) { return {std::nullopt, e.name, ContentWriter{nullptr, &e.record}}; }
// The one kind whose `id` carries a pass name; `name` holds the branch. The reader must put them
// back in the same places.
Parts parts_of(const PassEntry::ControlFlow& e) { return {e.pass_name, e.name, ContentWriter{nullptr, &e.record}}; }
Parts parts_of(const PassEntry::Composite& e) { return {e.pass_id, e.pass_name, ContentWriter{&e.artifact, nullptr}}; }

struct PassEntryWriter {
  const PassEntry& entry;

  // Built anew for each field that is asked for, which costs little: the parts are views and
  // pointers, with no text copied.
  Parts parts() const {
    return std::visit([](const auto& e) { return parts_of(e); }, entry.value);
  }
  std::string_view entry_type() const { return to_string(pass_entry_type_of(entry.kind())); }
  std::optional<std::string_view> id() const { return parts().id; }
  std::string_view name() const { return parts().name; }
  std::optional<ContentWriter> content() const { return parts().content; }

  using Layout = PassEntryFields<PassEntryWriter>;
};

struct RecordWriter {
  const TransformationRecord& record;

  struct EntryOf {
    PassEntryWriter operator()(const PassEntry& entry) const { return {entry}; }
  };
  using Entries = std::ranges::transform_view<std::ranges::ref_view<const std::vector<PassEntry>>, EntryOf>;

  // Makes each PassEntryWriter when the encoder reaches it, so no list of writers is stored.
  Entries entries() const { return Entries(std::views::all(record.entries), EntryOf{}); }

  using Layout = TransformationRecordFields<RecordWriter>;
};

// Closes the recursion of the writers: a nested record is written by the same RecordWriter as the
// outermost one, as a bare message.
template <class Out>
void ContentWriter::Layout::write(Out& out, const ContentWriter& content) {
  if (content.artifact != nullptr) {
    wire::write_message(out, ArtifactWriter{*content.artifact});
  } else {
    wire::write_message(out, RecordWriter{*content.record});
  }
}

// ---- Reading in place: the parts are views into the input until they are built ----

struct ArtifactView {
  // Owned, unlike `data`, so that it can be moved into the finished artifact.
  std::string type_tag;
  wire::View data;

  using Layout = ErasedArtifactFields<ArtifactView>;
};

struct PassEntryView {
  std::string entry_type;
  std::optional<std::string> id;
  std::string name;
  // Points into the input bytes, which must therefore outlive the building of the entry.
  std::optional<wire::View> content;

  using Layout = PassEntryFields<PassEntryView>;
};

struct RecordView {
  std::vector<wire::View> entries;

  using Layout = TransformationRecordFields<RecordView>;
};

// Declared early because the reading is mutually recursive: an entry's reader may need a nested
// record, whose entries need the readers again.
TransformationRecord read_record(wire::View bytes, std::size_t level);

// An empty tag that selects the overload of `read_alternative`, as functions cannot be overloaded
// on their return type alone.
template <class Alternative>
using Kind = std::type_identity<Alternative>;

// The id and the artifact of a transformation's entry.
template <class Alternative>
Alternative artifact_entry(PassEntryView& message) {
  if (!message.id) tessaro_error::raise_fault("id was not serialized");
  if (!message.content) tessaro_error::raise_fault("artifact was not serialized");
  ErasedArtifact artifact = SerErasedArtifact::decode_from_bytes(*message.content);
  return {std::move(*message.id), std::move(message.name), std::move(artifact)};
}

// The only step that raises the level: entries of one record share its level, and each nested
// record is read one deeper.
TransformationRecord nested_record(const PassEntryView& message, std::size_t level) {
  if (!message.content) tessaro_error::raise_fault("record was not serialized");
  return read_record(*message.content, level + 1);
}

// The alternative of each kind from the parts of its entry, one overload for each kind as the
// writer's `parts_of`: a kind without its overload does not build. A part the kind needs and the
// entry lacks is a fault (`id` looked at before `content`); a part it does not have is ignored.
PassEntry::Transform read_alternative(Kind<PassEntry::Transform>, PassEntryView& message, std::size_t) {
  return artifact_entry<PassEntry::Transform>(message);
}
PassEntry::Analysis read_alternative(Kind<PassEntry::Analysis>, PassEntryView& message, std::size_t) {
  return {std::move(message.name)};
}
PassEntry::MetaAnalysis read_alternative(Kind<PassEntry::MetaAnalysis>, PassEntryView& message, std::size_t) {
  return {std::move(message.name)};
}
PassEntry::Pipeline read_alternative(Kind<PassEntry::Pipeline>, PassEntryView& message, std::size_t level) {
  TransformationRecord record = nested_record(message, level);
  return {std::move(message.name), std::move(record)};
}
PassEntry::ControlFlow read_alternative(Kind<PassEntry::ControlFlow>, PassEntryView& message, std::size_t level) {
  // Tested before the nested record is read, so an entry lacking both `id` and `content` reports
  // the missing name.
  if (!message.id) tessaro_error::raise_fault("name was not serialized");
  TransformationRecord record = nested_record(message, level);
  return {std::move(*message.id), std::move(message.name), std::move(record)};
}
PassEntry::Composite read_alternative(Kind<PassEntry::Composite>, PassEntryView& message, std::size_t) {
  return artifact_entry<PassEntry::Composite>(message);
}

// Gives the readers of all kinds one signature, so that their addresses fit in one table.
template <class Alternative>
PassEntry read_as(PassEntryView& message, std::size_t level) {
  return {read_alternative(Kind<Alternative>{}, message, level)};
}

// The readers by the types' numbers (every number has one: kTypeTexts).
using EntryReader = PassEntry (*)(PassEntryView&, std::size_t);
// Filled by the same wire numbers as kTypeTexts, whose static_assert therefore also rules out a
// null slot here.
constexpr std::array<EntryReader, kPassEntryKinds.size()> kReaders = [] {
  std::array<EntryReader, kPassEntryKinds.size()> readers{};
#define TESSARO_PASS_ENTRY_READER(kind, wire) readers.at(wire) = &read_as<PassEntry::kind>;
  TESSARO_PASS_ENTRY_KINDS(TESSARO_PASS_ENTRY_READER)
#undef TESSARO_PASS_ENTRY_READER
  return readers;
}();

// An unknown type text throws in `pass_entry_type_from` before the table is indexed, so the index
// is in range.
PassEntry read_entry(wire::View bytes, std::size_t level) {
  PassEntryView message = tessaro_serializer::parse_message<PassEntryView>(bytes);
  return kReaders[static_cast<std::size_t>(pass_entry_type_from(message.entry_type))](message, level);
}

// A nested record lies in a bytes field, below the codec's own depth check: the top record is
// level 0, and a record below kMaxNestingDepth is refused as the codec refuses a message nested
// too deeply.
TransformationRecord read_record(wire::View bytes, std::size_t level) {
  // Checked before the bytes are parsed. A record exactly at kMaxNestingDepth is still read; the
  // next one down is refused.
  if (level > kMaxNestingDepth) tessaro_serializer::throw_decoding_failed(wire::DecodeError("recursion limit reached"));
  const RecordView message = tessaro_serializer::parse_message<RecordView>(bytes);
  // Built in a local, so an exception from any entry discards what was read so far.
  TransformationRecord record;
  record.entries.reserve(message.entries.size());
  for (const wire::View entry : message.entries) record.entries.push_back(read_entry(entry, level));
  return record;
}

}  // namespace

SerErasedArtifact SerErasedArtifact::from(const ErasedArtifact& artifact) { return {artifact.type_tag, artifact.data}; }

Bytes SerErasedArtifact::encode_to_bytes() const { return wire::encode(*this); }

ErasedArtifact SerErasedArtifact::decode_from_bytes(std::span<const std::uint8_t> bytes) {
  ArtifactView message = tessaro_serializer::parse_message<ArtifactView>(bytes);
  // Copies the data out of the input, so the artifact does not depend on `bytes` afterwards.
  return {std::move(message.type_tag), Bytes(message.data.begin(), message.data.end())};
}

// Takes its parts from the writer used for direct encoding, so both ways follow one mapping of
// kinds to fields. The message owns its parts, with the content already encoded.
SerPassEntry SerPassEntry::from(const PassEntry& entry) {
  const PassEntryWriter writer{entry};
  SerPassEntry message;
  message.entry_type = writer.entry_type();
  if (const auto id = writer.id()) message.id.emplace(*id);
  message.name = writer.name();
  if (const auto content = writer.content()) message.content = wire::encode(*content);
  return message;
}

Bytes SerPassEntry::encode_to_bytes() const { return wire::encode(*this); }

SerTransformationRecord SerTransformationRecord::create(const TransformationRecord& record) {
  SerTransformationRecord message;
  // `fill` returns a reference to the local, so without the move the entries would be copied into
  // the result.
  return std::move(fill(message, record));
}

SerTransformationRecord& SerTransformationRecord::fill(SerTransformationRecord& message,
                                                       const TransformationRecord& record) {
  // Counts the entries already present, because `message` may hold some from an earlier call.
  message.entries.reserve(message.entries.size() + record.entries.size());
  for (const PassEntry& entry : record.entries) message.entries.push_back(wire::encode(PassEntryWriter{entry}));
  return message;
}

Bytes SerTransformationRecord::encode_to_bytes() const { return wire::encode(*this); }

// Starts at level 0, so `bytes` must be the outermost record for the depth limit to count from the
// top.
TransformationRecord SerTransformationRecord::decode_from_bytes(std::span<const std::uint8_t> bytes) {
  return read_record(bytes, 0);
}

Bytes encode_transformation_record_message(const TransformationRecord& record) {
  return wire::encode(RecordWriter{record});
}

void encode_transformation_record_into(tessaro_serializer::ContainerOutput& output, const TransformationRecord& record,
                                       std::optional<bool> compress, std::optional<std::int32_t> level) {
  tessaro_serializer::write_container(output, 0, RecordWriter{record}, compress, level);
}

TransformationRecord decode_transformation_record(const tessaro_serializer::Versioned& container) {
  // The container's version is not looked at, as the layout is the same for each.
  return SerTransformationRecord::decode_from_bytes(container.data);
}

}  // namespace tessaro_transpiler
