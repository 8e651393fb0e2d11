/*
 * Parses protobuf wire bytes with one Cursor that moves forward over the whole input. For each
 * key, merge_message makes a Field and hands it to the target's merge callback, which must read or
 * skip the value through that Field. An embedded message re-enters merge_message on the same
 * Cursor, so position and remaining depth are shared by all levels. Reading methods record the
 * field's name before they can fail, so that the error can be placed, and mark the field consumed
 * once the value is read. Lists are copied out, or kept as a view into the input where the run
 * allows it.
 */
#include "serializer/wire/reader.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "error/fault.hpp"
#include "types/unicode.hpp"

namespace tessaro_serializer::wire {

// The read position in the whole input. Lengths of embedded messages and packed runs are limits
// inside it: a value may run past such a limit (then the limit is "exceeded"), never past the end.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> input) noexcept
      : pos_(input.data()), end_(input.data() + input.size()) {}

  // Seven bits per byte, lowest group first: 0x96 0x01 gives 0x16 | 1 << 7 = 150.
  std::uint64_t varint() {
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
      if (pos_ == end_) throw DecodeError("invalid varint");
      const std::uint8_t byte = *pos_++;
      // The tenth byte is shifted by 63, so only its lowest bit fits; a larger value would
      // overflow 64 bits or ask for an eleventh byte.
      if (i == 9 && byte > 1) throw DecodeError("invalid varint");
      value |= std::uint64_t{byte & 0x7Fu} << (7 * i);
      if (byte < 0x80) return value;
    }
    return value;  // not reached: the tenth byte ends the varint or fails
  }

  std::uint64_t fixed64() {
    const std::uint8_t* p = take(8);
    std::uint64_t value = 0;
    // Assembled byte by byte, lowest first, so the result does not depend on the host's byte order
    // or on the alignment of the input.
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{p[i]} << (8 * i);
    return value;
  }

  const std::uint8_t* take(std::size_t size) {
    // The size is compared with what is left, not added to the position first, so that a huge size
    // cannot form a pointer past the end.
    if (size > remaining()) throw DecodeError("buffer underflow");
    const std::uint8_t* start = pos_;
    pos_ += size;
    return start;
  }

  // Reads a length and returns where the value it announces ends.
  const std::uint8_t* delimited_end() {
    const std::uint64_t size = varint();
    // Compared as 64 bits, before the length is used as an offset. The end returned lies within
    // the whole input but may lie beyond the limit of an enclosing message, whose end_of then
    // fails.
    if (size > remaining()) throw DecodeError("buffer underflow");
    return pos_ + size;
  }

  // Splits a key into its number and wire type: 0x12 is 18, so type 18 & 7 = 2 and number 18 >> 3
  // = 2. The 32-bit bound keeps numbers below 2^29.
  std::pair<std::uint32_t, WireType> key() {
    const std::uint64_t key = varint();
    if (key > std::numeric_limits<std::uint32_t>::max()) {
      throw DecodeError("invalid key value: " + std::to_string(key));
    }
    const std::uint64_t type = key & 7;
    if (type > 5) throw DecodeError("invalid wire type value: " + std::to_string(type));
    const auto number = static_cast<std::uint32_t>(key >> 3);
    if (number == 0) throw DecodeError("invalid tag value: 0");
    return {number, static_cast<WireType>(type)};
  }

  // The fields of one message, up to `limit`.
  void merge_message(MergeTarget target, const std::uint8_t* limit) {
    while (pos_ < limit) {
      const auto [number, type] = key();
      // The Field gets a pointer to the caller's Room, not a copy, so the count carries on when
      // the same field number occurs again.
      const auto room = std::ranges::find(target.rooms, number, &Room::number);
      Field field(*this, number, type, room == target.rooms.end() ? nullptr : &*room);
      try {
        target.merge(target.message, field);
      } catch (DecodeError& error) {
        // The name is still null when an unknown field fails in skip, and then this level adds
        // nothing. Each enclosing level pushes its own field as the exception passes, which gives
        // the innermost-first order.
        if (field.name_ != nullptr) error.push(target.name, field.name_);
        throw;
      }
      TESSARO_CHECK(field.consumed_, "protobuf reader: a message description left a field unread");
    }
    end_of(limit);
  }

  // After a run that had to end exactly at `limit`.
  void end_of(const std::uint8_t* limit) const {
    if (pos_ != limit) throw DecodeError("delimited length exceeded");
  }

  void skip(std::uint32_t number, WireType type) {
    switch (type) {
      case WireType::Varint:
        varint();
        return;
      case WireType::SixtyFourBit:
        take(8);
        return;
      case WireType::ThirtyTwoBit:
        take(4);
        return;
      case WireType::LengthDelimited:
        pos_ = delimited_end();
        return;
      // A group has no length: its fields are skipped one by one until the end key with the same
      // number. Inner groups recurse and each takes a depth level, so nesting in unknown fields is
      // limited too.
      case WireType::StartGroup: {
        Nested nested(*this);
        for (;;) {
          const auto [inner, inner_type] = key();
          if (inner_type == WireType::EndGroup) {
            if (inner != number) throw DecodeError("unexpected end group tag");
            return;
          }
          skip(inner, inner_type);
        }
      }
      case WireType::EndGroup:
        throw DecodeError("unexpected end group tag");
    }
  }

  // One level of embedded message or group.
  class Nested {
   public:
    explicit Nested(Cursor& in) : in_(in) {
      // Tested before the decrement: when the constructor throws, the destructor does not run, so
      // the count stays balanced.
      if (in_.depth_left_ == 0) throw DecodeError("recursion limit reached");
      --in_.depth_left_;
    }
    ~Nested() { ++in_.depth_left_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

   private:
    Cursor& in_;
  };

  std::size_t remaining() const noexcept { return static_cast<std::size_t>(end_ - pos_); }

  const std::uint8_t* pos_;
  const std::uint8_t* end_;
  int depth_left_ = kRecursionLimit;
};

void merge_from(std::span<const std::uint8_t> input, MergeTarget target) {
  Cursor in(input);
  in.merge_message(target, in.end_);
}

// Walks the top level only, without descending into values. The value passed on is the number
// itself for a varint, the length in bytes for a length-delimited field, and 0 for the other
// types. Malformed input ends the walk quietly after the fields already visited.
void survey(std::span<const std::uint8_t> input,
            const std::function<void(std::uint32_t number, WireType type, std::uint64_t value)>& visit) {
  Cursor in(input);
  try {
    while (in.pos_ < in.end_) {
      const auto [number, type] = in.key();
      std::uint64_t value = 0;
      if (type == WireType::Varint) {
        value = in.varint();
      } else if (type == WireType::LengthDelimited) {
        const std::uint8_t* end = in.delimited_end();
        value = static_cast<std::uint64_t>(end - in.pos_);
        in.pos_ = end;
      } else {
        in.skip(number, type);
      }
      visit(number, type, value);
    }
  } catch (const DecodeError&) {
    // The parse that follows meets the same field and reports it.
  }
}

namespace {

const char* wire_type_name(WireType type) noexcept {
  switch (type) {
    case WireType::Varint:
      return "Varint";
    case WireType::SixtyFourBit:
      return "SixtyFourBit";
    case WireType::LengthDelimited:
      return "LengthDelimited";
    case WireType::StartGroup:
      return "StartGroup";
    case WireType::EndGroup:
      return "EndGroup";
    case WireType::ThirtyTwoBit:
      return "ThirtyTwoBit";
  }
  return "";
}

}  // namespace

void Field::expect(const char* name, WireType type) {
  // Set before the type check, so that a wrong wire type is reported with the field's name.
  name_ = name;
  if (wire_type_ != type) {
    throw DecodeError(std::string("invalid wire type: ") + wire_type_name(wire_type_) + " (expected " +
                      wire_type_name(type) + ")");
  }
}

// Returns how many of `count` new elements may be kept, yet adds all of them to the length. With
// room 5 and length 3, admitting 4 returns 2 and leaves length 7; the next call returns 0, since
// the min keeps the subtraction from wrapping.
std::size_t Field::admit(std::size_t count) noexcept {
  if (room_ == nullptr) return count;
  const std::uint64_t left = room_->room - std::min(room_->length, room_->room);
  room_->length += count;
  return static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
}

std::uint64_t Field::varint_value(const char* name) {
  expect(name, WireType::Varint);
  const std::uint64_t value = in_.varint();
  consumed_ = true;
  return value;
}

void Field::float64(const char* name, double& out) {
  expect(name, WireType::SixtyFourBit);
  out = std::bit_cast<double>(in_.fixed64());
  consumed_ = true;
}

void Field::string(const char* name, std::string& out) {
  expect(name, WireType::LengthDelimited);
  const std::uint8_t* end = in_.delimited_end();
  // delimited_end has already moved the position past the length prefix, so the difference is the
  // size of the text alone.
  const std::uint8_t* start = in_.take(static_cast<std::size_t>(end - in_.pos_));
  const std::string_view text(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
  // Checked before the assignment, so `out` keeps its old value when the text is refused.
  if (!tessaro_types::is_utf8(text)) throw DecodeError("invalid string value: data is not UTF-8 encoded");
  out.assign(text);
  consumed_ = true;
}

void Field::bytes(const char* name, Bytes& out) {
  View view;
  bytes(name, view);
  out.assign(view.begin(), view.end());
}

void Field::bytes(const char* name, View& out) {
  expect(name, WireType::LengthDelimited);
  const std::uint8_t* end = in_.delimited_end();
  const std::uint8_t* start = in_.take(static_cast<std::size_t>(end - in_.pos_));
  // No copy is made: the view points into the input, which has to outlive it.
  out = View(start, end);
  consumed_ = true;
}

namespace {

// The bytes of `run` below 0x80: the number of varints that end in it.
std::size_t varint_ends(View run) noexcept {
  std::size_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= run.size(); i += 8) {
    std::uint64_t word;
    // Copied with memcpy because the run may start at any alignment. At most eight bits are summed
    // per word, so the top byte cannot overflow, and the count is the same in either byte order.
    std::memcpy(&word, run.data() + i, 8);
    // The high bits moved to the bottom of their bytes, summed into the top byte.
    high += static_cast<std::size_t>((((word >> 7) & 0x0101010101010101ULL) * 0x0101010101010101ULL) >> 56);
  }
  for (; i < run.size(); ++i) high += run[i] >> 7;
  return run.size() - high;
}

}  // namespace

template <VarintScalar T>
void Field::repeated_varints(const char* name, std::vector<T>& out) {
  // Accepts a packed run or a single value, and appends in both cases, so a list split over
  // several fields is joined in input order.
  if (wire_type_ == WireType::LengthDelimited) {
    name_ = name;
    const std::uint8_t* limit = in_.delimited_end();
    // Flags take the slower path below, since std::vector<bool> has no element pointer to write
    // through.
    if constexpr (!std::same_as<T, bool>) {
      if (room_ == nullptr) {
        // The values that end in the run, counted, then read into room made once: one- and
        // two-byte varints here, longer ones (and a last one that runs past the run's end, which
        // end_of refuses) by the cursor.
        const std::size_t old_size = out.size();
        // For the run 05 96 01 two bytes are below 0x80, so two slots are added, and the loop
        // fills them with 5 and 150.
        out.resize(old_size + varint_ends(View(in_.pos_, limit)));
        T* at = out.data() + old_size;
        T* const stop = out.data() + out.size();
        const std::uint8_t* pos = in_.pos_;
        while (pos < limit) {
          if (pos[0] < 0x80) {
            *at++ = from_varint<T>(pos[0]);
            ++pos;
          } else if (pos + 1 < limit && pos[1] < 0x80) {
            *at++ = from_varint<T>((pos[0] & 0x7Fu) | std::uint64_t{pos[1]} << 7);
            pos += 2;
          } else {
            // The local position is handed to the cursor for a long varint and taken back
            // afterwards; both must agree, or bytes would be read twice or lost.
            in_.pos_ = pos;
            const std::uint64_t value = in_.varint();
            pos = in_.pos_;
            // A last varint that runs past the limit has its final byte outside the counted run,
            // so no slot exists for it.
            if (at != stop) *at++ = from_varint<T>(value);
          }
        }
        in_.pos_ = pos;
        in_.end_of(limit);
        consumed_ = true;
        return;
      }
    }
    // Every value takes at least one byte, so the run's length bounds what it can add.
    while (in_.pos_ < limit) {
      const std::uint64_t value = in_.varint();
      // Values beyond the room are still decoded and counted, only not stored, so the cursor
      // reaches the limit and malformed bytes are still refused.
      if (admit(1) != 0) out.push_back(from_varint<T>(value));
    }
    in_.end_of(limit);
  } else {
    expect(name, WireType::Varint);
    const std::uint64_t value = in_.varint();
    if (admit(1) != 0) out.push_back(from_varint<T>(value));
  }
  consumed_ = true;
}

// The template is defined in this source file, so each element type used elsewhere needs an
// instantiation here.
template void Field::repeated_varints(const char*, std::vector<std::uint32_t>&);
template void Field::repeated_varints(const char*, std::vector<std::uint64_t>&);
template void Field::repeated_varints(const char*, std::vector<std::int32_t>&);
template void Field::repeated_varints(const char*, std::vector<std::int64_t>&);
template void Field::repeated_varints(const char*, std::vector<bool>&);

void Field::repeated_float64(const char* name, std::vector<double>& out) {
  if (wire_type_ != WireType::LengthDelimited) {
    double value = 0.0;
    float64(name, value);
    if (admit(1) != 0) out.push_back(value);
    return;
  }
  name_ = name;
  float64_run(in_.delimited_end(), out);
  consumed_ = true;
}

void Field::float64_run(const std::uint8_t* limit, std::vector<double>& out) {
  // A run of 20 bytes holds two whole values; the 4 bytes left over lead to the extra read below,
  // which ends past the limit or finds too little input, and so fails either way.
  const std::size_t whole = static_cast<std::size_t>(limit - in_.pos_) / 8;
  const std::size_t kept = admit(whole);
  const std::size_t old_size = out.size();
  out.resize(old_size + kept);
  if constexpr (std::endian::native == std::endian::little) {
    // Wire order equals memory order here, so one copy does. With nothing kept it is skipped, as
    // an empty vector's data pointer may be null.
    if (kept != 0) std::memcpy(out.data() + old_size, in_.take(8 * kept), 8 * kept);
  } else {
    for (std::size_t i = 0; i < kept; ++i) out[old_size + i] = std::bit_cast<double>(in_.fixed64());
  }
  // Steps over the values that had no room, so that only a partial last value can remain before
  // the limit.
  in_.take(8 * (whole - kept));
  // A run whose length is no multiple of eight: the last value reaches past the run's end.
  if (in_.pos_ < limit) {
    const double value = std::bit_cast<double>(in_.fixed64());
    if (admit(1) != 0) out.push_back(value);
  }
  in_.end_of(limit);
}

void Field::repeated_float64(const char* name, PackedDoubles& out) {
  // Only a single run can stay a view. An empty run leaves the view empty, so the run after it
  // still counts as the first; any further run is gathered into a vector.
  const bool first_run = !out.gathered_ && out.view_.empty();
  if (std::endian::native == std::endian::little && wire_type_ == WireType::LengthDelimited && room_ == nullptr &&
      first_run) {
    name_ = name;
    const std::uint8_t* limit = in_.delimited_end();
    const auto size = static_cast<std::size_t>(limit - in_.pos_);
    if (size % 8 == 0) {
      out.view_ = View(in_.take(size), size);
    } else {
      float64_run(limit, out.gather());  // fails, as every run of that length
    }
    consumed_ = true;
    return;
  }
  repeated_float64(name, out.gather());
}

namespace {

// No byte of `run` has its high bit set: every varint in it is one byte long.
bool one_byte_varints(View run) noexcept {
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= run.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, run.data() + i, 8);
    // OR-ing the words together keeps any high bit that was set, so one mask test at the end
    // covers the whole run. The tail bytes land in the lowest byte, which the mask covers too.
    high |= word;
  }
  for (; i < run.size(); ++i) high |= run[i];
  return (high & 0x8080808080808080ULL) == 0;
}

}  // namespace

void Field::repeated_flags(const char* name, PackedFlags& out) {
  if (wire_type_ != WireType::LengthDelimited) {
    expect(name, WireType::Varint);
    const std::uint64_t value = in_.varint();
    if (admit(1) != 0) out.gather().push_back(value != 0 ? 1 : 0);
    consumed_ = true;
    return;
  }
  name_ = name;
  const std::uint8_t* limit = in_.delimited_end();
  const View run(in_.pos_, limit);
  // The view is kept only when byte i of the run is also value i, which holds when every varint is
  // one byte long. Otherwise, or with a Room to respect, values are decoded and stored as 0 or 1.
  if (room_ == nullptr && !out.gathered_ && out.view_.empty() && one_byte_varints(run)) {
    out.view_ = View(in_.take(run.size()), run.size());
  } else {
    Bytes& flags = out.gather();
    while (in_.pos_ < limit) {
      const std::uint64_t value = in_.varint();
      if (admit(1) != 0) flags.push_back(value != 0 ? 1 : 0);
    }
    in_.end_of(limit);
  }
  consumed_ = true;
}

void Field::embedded(const char* name, MergeTarget target) {
  expect(name, WireType::LengthDelimited);
  // Holds one depth level until the embedded message is finished, and gives it back on a throw as
  // well.
  Cursor::Nested nested(in_);
  const std::uint8_t* limit = in_.delimited_end();
  in_.merge_message(target, limit);
  consumed_ = true;
}

// For fields the message does not know. No name is set, so a failure here carries only the context
// of the enclosing fields.
void Field::skip() {
  in_.skip(number_, wire_type_);
  consumed_ = true;
}

}  // namespace tessaro_serializer::wire
