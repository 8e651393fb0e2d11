// Protobuf reader: parses untrusted bytes into messages, with the decode-error texts users see.
//
// A message type M names itself in `static constexpr std::string_view kName` and is described by
// a function `merge_field(wire::Field& field, M& message)`, found by argument-dependent lookup,
// that reads each field number it knows with the matching reader of `field` and calls
// `field.skip()` for every other number:
//
//   void merge_field(wire::Field& field, SerVersioned& m) {
//     switch (field.number()) {
//       case 1: return field.uint32("version", m.version);
//       case 2: return field.bytes("data", m.data);
//       default: return field.skip();
//     }
//   }
//
// Fields may come in any order; a singular field keeps its last value; repeated fields append in
// order of arrival, packed and unpacked runs mixed. A known field with another wire type is an
// error, not an unknown field. Every length is checked against the input, and embedded messages
// and groups nest at most kRecursionLimit deep.
#pragma once

#include <concepts>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "serializer/wire/decode_error.hpp"
#include "serializer/wire/wire.hpp"

namespace tessaro_serializer::wire {

class Cursor;
class Field;

// A message type with its reading description.
template <class M>
concept Readable = requires(Field& field, M& message) {
  { M::kName } -> std::convertible_to<std::string_view>;
  merge_field(field, message);
};

// The type-erased reading description of one message object.
struct MergeTarget {
  std::string_view name;
  void* message;
  void (*merge)(void* message, Field& field);
};

template <Readable M>
MergeTarget merge_target(M& message) noexcept {
  return {M::kName, &message, [](void* m, Field& field) { merge_field(field, *static_cast<M*>(m)); }};
}

// One field of a message being read: its key has been read, its value is next.
class Field {
 public:
  std::uint32_t number() const noexcept { return number_; }
  WireType wire_type() const noexcept { return wire_type_; }

  // Each reader takes the field's name, which failures in the value carry as context.
  void uint32(const char* name, std::uint32_t& out);  // the low 32 bits of the varint
  void uint64(const char* name, std::uint64_t& out);
  void int32(const char* name, std::int32_t& out);  // the low 32 bits, as two's complement
  void int64(const char* name, std::int64_t& out);
  void boolean(const char* name, bool& out);  // any non-zero varint is true
  void float64(const char* name, double& out);
  void string(const char* name, std::string& out);  // must be UTF-8
  void bytes(const char* name, Bytes& out);

  void optional_uint32(const char* name, std::optional<std::uint32_t>& out);
  void optional_uint64(const char* name, std::optional<std::uint64_t>& out);
  void optional_float64(const char* name, std::optional<double>& out);
  void optional_string(const char* name, std::optional<std::string>& out);
  void optional_bytes(const char* name, std::optional<Bytes>& out);

  // Repeated scalars, packed or one value per field.
  void repeated_uint32(const char* name, std::vector<std::uint32_t>& out);
  void repeated_uint64(const char* name, std::vector<std::uint64_t>& out);
  void repeated_int32(const char* name, std::vector<std::int32_t>& out);
  void repeated_int64(const char* name, std::vector<std::int64_t>& out);
  void repeated_bool(const char* name, std::vector<bool>& out);
  void repeated_float64(const char* name, std::vector<double>& out);
  void repeated_string(const char* name, std::vector<std::string>& out);
  void repeated_bytes(const char* name, std::vector<Bytes>& out);

  // An embedded message merges into `out`, as protobuf merges a message field met twice.
  template <Readable M>
  void message(const char* name, M& out) {
    embedded(name, merge_target(out));
  }
  template <Readable M>
  void optional_message(const char* name, std::optional<M>& out) {
    if (!out) out.emplace();
    message(name, *out);
  }
  template <Readable M>
  void repeated_message(const char* name, std::vector<M>& out) {
    message(name, out.emplace_back());
  }

  // Skips the value of a field the message does not define.
  void skip();

 private:
  friend class Cursor;
  Field(Cursor& in, std::uint32_t number, WireType wire_type) noexcept
      : in_(in), number_(number), wire_type_(wire_type) {}

  // Names the field (so that failures carry its context) and checks its wire type.
  void expect(const char* name, WireType type);
  std::uint64_t varint_value(const char* name);
  template <class T, class Narrow>
  void repeated_varints(const char* name, std::vector<T>& out, Narrow narrow);
  void embedded(const char* name, MergeTarget target);

  Cursor& in_;
  std::uint32_t number_;
  WireType wire_type_;
  const char* name_ = nullptr;  // set once the field is known to the message
  bool consumed_ = false;
};

// Parses all of `input` into `target`; throws DecodeError.
void merge_from(std::span<const std::uint8_t> input, MergeTarget target);

// Parses all of `input` as a message M; throws DecodeError.
template <Readable M>
M decode(std::span<const std::uint8_t> input) {
  M message{};
  merge_from(input, merge_target(message));
  return message;
}

}  // namespace tessaro_serializer::wire
