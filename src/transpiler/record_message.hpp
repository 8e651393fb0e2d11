// The byte form of transformation records: the messages SerTransformationRecord (the encoded
// entries), SerPassEntry (one entry) and SerErasedArtifact (one artifact), one layout for every
// version, and the record's writer and reader on the serializer's container.
//
// Artifacts and nested records sit in bytes fields of the entries, as their messages' encodings
// without envelopes; only the outermost record goes into the container.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "serializer/compress.hpp"
#include "serializer/versionize.hpp"
#include "serializer/wire/message.hpp"
#include "transpiler/record.hpp"

namespace tessaro_transpiler {

namespace wire = tessaro_serializer::wire;
using tessaro_serializer::Bytes;

// The kinds of entry as `entry_type` names them, numbered in the byte form's order (the column
// `wire` of the kinds' list, record.hpp).
enum class PassEntryType : std::uint8_t {
#define TESSARO_PASS_ENTRY_TYPE_ENUMERATOR(kind, wire) kind = wire,
  TESSARO_PASS_ENTRY_KINDS(TESSARO_PASS_ENTRY_TYPE_ENUMERATOR)
#undef TESSARO_PASS_ENTRY_TYPE_ENUMERATOR
};

// "PassEntry::Transform", "PassEntry::Analysis", ...
std::string_view to_string(PassEntryType type) noexcept;
PassEntryType pass_entry_type_of(PassEntryKind kind) noexcept;
// The type whose text is `text`, whole and in exact letter case; Decoding "Matching variant not
// found" for any other text, the empty one included.
PassEntryType pass_entry_type_from(std::string_view text);

// The field lists, shared by the messages below, by the writers that write them straight from a
// record and by the readers that read them in place.
template <class M>
using ErasedArtifactFields =
    wire::message<"SerErasedArtifact", wire::field<1, "type_tag", &M::type_tag>, wire::field<2, "data", &M::data>>;
template <class M>
using PassEntryFields =
    wire::message<"SerPassEntry", wire::field<1, "entry_type", &M::entry_type>, wire::field<2, "id", &M::id>,
                  wire::field<3, "name", &M::name>, wire::field<4, "content", &M::content>>;
template <class M>
using TransformationRecordFields = wire::message<"SerTransformationRecord", wire::field<1, "entries", &M::entries>>;

struct SerErasedArtifact {
  std::string type_tag;  // written when not empty
  Bytes data;            // never looked into; written when not empty

  using Layout = ErasedArtifactFields<SerErasedArtifact>;

  static SerErasedArtifact from(const ErasedArtifact& artifact);
  Bytes encode_to_bytes() const;
  // Decoding for bytes that are not a well-formed message.
  static ErasedArtifact decode_from_bytes(std::span<const std::uint8_t> bytes);
};

// One entry: its kind's text, and the parts of the table below as its kind has them.
//
//   kind          id                  name           content
//   Transform     pass identifier     pass name      the artifact's SerErasedArtifact
//   Analysis      -                   pass name      -
//   Pipeline      -                   pipeline name  the nested record's SerTransformationRecord
//   Composite     pass identifier     pass name      the artifact's SerErasedArtifact
//   ControlFlow   pass name           branch name    the nested record's SerTransformationRecord
//   MetaAnalysis  -                   pass name      -
struct SerPassEntry {
  std::string entry_type;         // written when not empty, which it never is
  std::optional<std::string> id;  // written when present, also when empty
  std::string name;               // written when not empty
  std::optional<Bytes> content;   // written when present, also when empty

  using Layout = PassEntryFields<SerPassEntry>;

  // The conversion of the table; never fails.
  static SerPassEntry from(const PassEntry& entry);
  Bytes encode_to_bytes() const;
  void clear() { *this = SerPassEntry{}; }
};

struct SerTransformationRecord {
  std::vector<Bytes> entries;  // one encoded SerPassEntry per entry, in record order

  using Layout = TransformationRecordFields<SerTransformationRecord>;

  static SerTransformationRecord create(const TransformationRecord& record);
  // Appends the encoding of every entry of `record` and returns the message.
  static SerTransformationRecord& fill(SerTransformationRecord& message, const TransformationRecord& record);
  Bytes encode_to_bytes() const;
  // A new record. Decoding for malformed bytes (with the context of the innermost message and field
  // that failed), for an entry type outside the table ("Matching variant not found"), and for a
  // record nested more than kMaxNestingDepth levels below the top ("failed to decode Protobuf
  // message: recursion limit reached"). An entry lacking a part its kind needs is the internal
  // fault "id was not serialized", "artifact was not serialized", "record was not serialized" or
  // "name was not serialized" (`id` is looked at before `content`). Nothing is kept of a failed read.
  static TransformationRecord decode_from_bytes(std::span<const std::uint8_t> bytes);
  void clear() { entries.clear(); }
};

using wire::debug_text;

// The encoding of SerTransformationRecord::create(record), written straight from the record into
// one buffer of its exact length.
Bytes encode_transformation_record_message(const TransformationRecord& record);

// The record's writer: its message, compressed into one zstd frame at `level` (3 when absent) when
// `compress` is true, in the version envelope with version 0 (which writes no version field), into
// `output`. Only the compressor can fail (Compression).
void encode_transformation_record_into(tessaro_serializer::ContainerOutput& output, const TransformationRecord& record,
                                       std::optional<bool> compress, std::optional<std::int32_t> level);
inline Bytes encode_transformation_record(const TransformationRecord& record, std::optional<bool> compress,
                                          std::optional<std::int32_t> level) {
  return tessaro_serializer::encoded_bytes<&encode_transformation_record_into>(record, compress, level);
}

// The record's reader: one layout for version 0, version 1 and none.
TransformationRecord decode_transformation_record(const tessaro_serializer::Versioned& container);

}  // namespace tessaro_transpiler
