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
//
// A decoder whose message bounds a list by its other fields (a solution's counts by its number of
// samples) gives the reader a Room for it, from a survey of the outermost fields made before: the
// list keeps no more entries than that, whatever order the fields come in, and the entries past
// it are read and checked as any other, counted and dropped. A one-byte varint read into a 64-bit
// list takes eight times its bytes, so that a message which inflates to its limit of 2 GiB could
// otherwise make one list of 16 GiB before anything compares it with the rest.
#pragma once

#include <cstring>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "serializer/wire/decode_error.hpp"
#include "serializer/wire/wire.hpp"

namespace tessaro_serializer::wire {

class Cursor;
class Field;

// How many entries a repeated scalar field of the outermost message keeps: `room`. `length`
// counts the field's entries, kept or not; the decoder that set the room reads a list it cut as
// one of `length` entries where it checks the list against the message's other fields.
struct Room {
  std::uint32_t number;
  std::uint64_t room;
  std::uint64_t length = 0;

  bool cut() const noexcept { return length > room; }
};

// A repeated bool field read in place, a byte per flag (non-zero for true): a field that arrives as
// one packed run of one-byte varints, as writers write bools, stays a view into the input; a field
// in several runs, or with values one per field, or varints of more bytes, or kept within a room,
// is gathered into bytes of its own (0 or 1), in order of arrival.
class PackedFlags {
 public:
  PackedFlags() = default;
  PackedFlags(std::initializer_list<bool> flags) : owned_(flags.begin(), flags.end()), gathered_(true) {}

  std::span<const std::uint8_t> bytes() const noexcept { return gathered_ ? std::span<const std::uint8_t>(owned_) : view_; }
  std::size_t size() const noexcept { return bytes().size(); }
  bool empty() const noexcept { return size() == 0; }
  bool operator[](std::size_t i) const noexcept { return bytes()[i] != 0; }

 private:
  friend class Field;
  Bytes& gather() {
    if (!gathered_) {
      owned_.assign(view_.begin(), view_.end());
      view_ = {};
      gathered_ = true;
    }
    return owned_;
  }

  View view_;
  Bytes owned_;
  bool gathered_ = false;
};

// A repeated double field read in place: one packed run of whole values stays a view into the
// input (on a little-endian machine); any other field is gathered into values of its own, in
// order of arrival.
class PackedDoubles {
 public:
  PackedDoubles() = default;
  PackedDoubles(std::initializer_list<double> values) : owned_(values), gathered_(true) {}
  explicit PackedDoubles(std::vector<double> values) : owned_(std::move(values)), gathered_(true) {}

  std::size_t size() const noexcept { return gathered_ ? owned_.size() : view_.size() / 8; }
  bool empty() const noexcept { return size() == 0; }
  double operator[](std::size_t i) const noexcept {
    if (gathered_) return owned_[i];
    double value;
    std::memcpy(&value, view_.data() + 8 * i, 8);
    return value;
  }
  // The values' bytes, eight a value as operator[] reads them.
  const std::uint8_t* data() const noexcept {
    return gathered_ ? reinterpret_cast<const std::uint8_t*>(owned_.data()) : view_.data();
  }

 private:
  friend class Field;
  std::vector<double>& gather() {
    if (!gathered_) {
      owned_.resize(view_.size() / 8);
      if (!view_.empty()) std::memcpy(owned_.data(), view_.data(), view_.size());
      view_ = {};
      gathered_ = true;
    }
    return owned_;
  }

  View view_;
  std::vector<double> owned_;
  bool gathered_ = false;
};

// The type-erased reading description of one message object; `rooms` bound its lists (an
// embedded message has none).
struct MergeTarget {
  std::string_view name;
  void* message;
  void (*merge)(void* message, Field& field);
  std::span<Room> rooms = {};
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
  void repeated_flags(const char* name, PackedFlags& out);
  void repeated_float64(const char* name, PackedDoubles& out);

  // An embedded message merges into `target`, as protobuf merges a message field met twice.
  void embedded(const char* name, MergeTarget target);

  // Skips the value of a field the message does not define.
  void skip();

 private:
  friend class Cursor;
  Field(Cursor& in, std::uint32_t number, WireType wire_type, Room* room) noexcept
      : in_(in), number_(number), wire_type_(wire_type), room_(room) {}

  // Names the field (so that failures carry its context) and checks its wire type.
  void expect(const char* name, WireType type);
  std::uint64_t varint_value(const char* name);
  // The values of a packed double run up to `limit`, its length read.
  void float64_run(const std::uint8_t* limit, std::vector<double>& out);
  // How many of `count` entries arriving now the list keeps: all without a room, otherwise as
  // many as its room has left; all are counted.
  std::size_t admit(std::size_t count) noexcept;

  Cursor& in_;
  std::uint32_t number_;
  WireType wire_type_;
  Room* room_;
  const char* name_ = nullptr;  // set once the field is known to the message
  bool consumed_ = false;
};

// Parses all of `input` into `target`; throws DecodeError.
void merge_from(std::span<const std::uint8_t> input, MergeTarget target);

// Walks the fields of the outermost message of `input` as the reader meets them, keeping none:
// `visit(number, type, value)` for each, with a varint's value or a delimited field's length (0
// for the other types). It stops quietly at the first malformed field, which the parse reports.
void survey(std::span<const std::uint8_t> input,
            const std::function<void(std::uint32_t number, WireType type, std::uint64_t value)>& visit);

}  // namespace tessaro_serializer::wire
