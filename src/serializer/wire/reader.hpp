// Protobuf reader: parses untrusted bytes into messages, with the decode-error texts users see.
//
// The reader runs a message's merge function (generated from its field list, message.hpp) once
// per field, with the field's key read: the function reads each field number it knows with the
// matching reader of `Field` and calls `field.skip()` for every other number.
//
// Fields may come in any order; a singular field keeps its last value; repeated fields append in
// order of arrival, packed and unpacked runs mixed. A known field with another wire type is an
// error, not an unknown field. Every length is checked against the input, and embedded messages
// and groups nest at most kRecursionLimit deep.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "serializer/wire/decode_error.hpp"
#include "serializer/wire/wire.hpp"

namespace tessaro_serializer::wire {

class Cursor;
class Field;

// The type-erased reading description of one message object.
struct MergeTarget {
  std::string_view name;
  void* message;
  void (*merge)(void* message, Field& field);
};

// One field of a message being read: its key has been read, its value is next.
class Field {
 public:
  std::uint32_t number() const noexcept { return number_; }
  WireType wire_type() const noexcept { return wire_type_; }

  // Each reader takes the field's name, which failures in the value carry as context.
  template <VarintScalar T>
  void varint(const char* name, T& out) {
    out = from_varint<T>(varint_value(name));
  }
  void float64(const char* name, double& out);
  void string(const char* name, std::string& out);  // must be UTF-8
  void bytes(const char* name, Bytes& out);
  void bytes(const char* name, View& out);  // in place, not copied

  // Repeated scalars, packed or one value per field.
  template <VarintScalar T>
  void repeated_varints(const char* name, std::vector<T>& out);
  void repeated_float64(const char* name, std::vector<double>& out);

  // An embedded message merges into `target`, as protobuf merges a message field met twice.
  void embedded(const char* name, MergeTarget target);

  // Skips the value of a field the message does not define.
  void skip();

 private:
  friend class Cursor;
  Field(Cursor& in, std::uint32_t number, WireType wire_type) noexcept
      : in_(in), number_(number), wire_type_(wire_type) {}

  // Names the field (so that failures carry its context) and checks its wire type.
  void expect(const char* name, WireType type);
  std::uint64_t varint_value(const char* name);

  Cursor& in_;
  std::uint32_t number_;
  WireType wire_type_;
  const char* name_ = nullptr;  // set once the field is known to the message
  bool consumed_ = false;
};

// Parses all of `input` into `target`; throws DecodeError.
void merge_from(std::span<const std::uint8_t> input, MergeTarget target);

}  // namespace tessaro_serializer::wire
