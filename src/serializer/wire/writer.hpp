// Protobuf writer: the proto3 encodings of fields, into any byte sink.
//
// A message is described by a function `write_fields(Out& out, const M& message)`, found by
// argument-dependent lookup, that calls the field writers of `out` in field-number order. The
// same description computes the exact encoded length (`encoded_len`), fills one buffer of that
// length (`encode`), or streams into any other sink that has `write(const void*, std::size_t)`,
// such as a hasher, without holding the message's bytes anywhere.
#pragma once

#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "error/fault.hpp"
#include "serializer/wire/wire.hpp"

namespace tessaro_serializer::wire {

// Discards the bytes; a Writer over it only counts them.
struct NullSink {
  void write(const void*, std::size_t) noexcept {}
};

// Fills a buffer whose length was computed beforehand.
class SpanSink {
 public:
  explicit SpanSink(std::span<std::uint8_t> buffer) noexcept
      : pos_(buffer.data()), end_(buffer.data() + buffer.size()) {}

  void write(const void* data, std::size_t size) {
    TESSARO_CHECK(size <= static_cast<std::size_t>(end_ - pos_), "protobuf writer overran its buffer");
    if (size != 0) std::memcpy(pos_, data, size);
    pos_ += size;
  }

 private:
  std::uint8_t* pos_;
  std::uint8_t* end_;
};

template <class Sink>
class Writer {
 public:
  explicit Writer(Sink& sink) noexcept : sink_(sink) {}

  // Bytes written so far.
  std::size_t written() const noexcept { return written_; }

  // Singular fields, left out when they hold the proto3 default.
  void uint32(std::uint32_t field, std::uint32_t value) {
    if (value != 0) varint_field(field, value);
  }
  void uint64(std::uint32_t field, std::uint64_t value) {
    if (value != 0) varint_field(field, value);
  }
  // A negative value is sign-extended to 64 bits and takes ten bytes.
  void int32(std::uint32_t field, std::int32_t value) {
    if (value != 0) varint_field(field, static_cast<std::uint64_t>(std::int64_t{value}));
  }
  void int64(std::uint32_t field, std::int64_t value) {
    if (value != 0) varint_field(field, static_cast<std::uint64_t>(value));
  }
  void boolean(std::uint32_t field, bool value) {
    if (value) varint_field(field, 1);
  }
  // 0.0 and -0.0 are left out; NaN is written.
  void float64(std::uint32_t field, double value) {
    if (value != 0.0) float64_field(field, value);
  }
  void string(std::uint32_t field, std::string_view value) {
    if (!value.empty()) delimited_raw(field, value.data(), value.size());
  }
  void bytes(std::uint32_t field, std::span<const std::uint8_t> value) {
    if (!value.empty()) delimited_raw(field, value.data(), value.size());
  }

  // Optional fields, written whenever present, also when they hold the default.
  void optional_uint32(std::uint32_t field, const std::optional<std::uint32_t>& value) {
    if (value) varint_field(field, *value);
  }
  void optional_uint64(std::uint32_t field, const std::optional<std::uint64_t>& value) {
    if (value) varint_field(field, *value);
  }
  void optional_float64(std::uint32_t field, const std::optional<double>& value) {
    if (value) float64_field(field, *value);
  }
  void optional_string(std::uint32_t field, const std::optional<std::string>& value) {
    if (value) delimited_raw(field, value->data(), value->size());
  }
  void optional_bytes(std::uint32_t field, const std::optional<Bytes>& value) {
    if (value) delimited_raw(field, value->data(), value->size());
  }

  // Repeated scalars as one packed run; an empty list is left out.
  void packed_uint32(std::uint32_t field, std::span<const std::uint32_t> values) {
    packed_varints(field, values, [](std::uint32_t v) { return std::uint64_t{v}; });
  }
  void packed_uint64(std::uint32_t field, std::span<const std::uint64_t> values) {
    packed_varints(field, values, [](std::uint64_t v) { return v; });
  }
  void packed_int32(std::uint32_t field, std::span<const std::int32_t> values) {
    packed_varints(field, values, [](std::int32_t v) { return static_cast<std::uint64_t>(std::int64_t{v}); });
  }
  void packed_int64(std::uint32_t field, std::span<const std::int64_t> values) {
    packed_varints(field, values, [](std::int64_t v) { return static_cast<std::uint64_t>(v); });
  }
  void packed_bool(std::uint32_t field, const std::vector<bool>& values) {
    if (values.empty()) return;
    delimited(field, values.size(), [&](Writer& out) {
      for (bool v : values) out.byte(v ? 1 : 0);
    });
  }
  void packed_float64(std::uint32_t field, std::span<const double> values) {
    if (values.empty()) return;
    delimited(field, 8 * values.size(), [&](Writer& out) {
      if constexpr (std::endian::native == std::endian::little) {
        out.raw(values.data(), 8 * values.size());
      } else {
        for (double v : values) out.fixed64(std::bit_cast<std::uint64_t>(v));
      }
    });
  }

  // Repeated texts and byte strings: every element is written, the empty ones too.
  void repeated_string(std::uint32_t field, std::span<const std::string> values) {
    for (const std::string& v : values) delimited_raw(field, v.data(), v.size());
  }
  void repeated_bytes(std::uint32_t field, std::span<const Bytes> values) {
    for (const Bytes& v : values) delimited_raw(field, v.data(), v.size());
  }

  // An embedded message, written also when it encodes to nothing: its presence is information.
  // (For a repeated bytes field of inner encodings, where every element is written, too.)
  template <class M>
  void message(std::uint32_t field, const M& message) {
    nested(field, [&](auto& out) { write_fields(out, message); });
  }
  template <class M>
  void repeated_message(std::uint32_t field, std::span<const M> messages) {
    for (const M& m : messages) message(field, m);
  }
  // A singular bytes field that holds the encoding of an inner message: left out, as any empty
  // bytes field, when the inner message encodes to nothing.
  template <class M>
  void message_bytes(std::uint32_t field, const M& message) {
    nested_bytes(field, [&](auto& out) { write_fields(out, message); });
  }

  // The same two, with the inner fields written by `write(out)`, for writers that work straight
  // from library objects; `write` runs once to measure and once to write.
  template <class Write>
  void nested(std::uint32_t field, Write&& write) {
    Writer<NullSink> measure = Writer<NullSink>::counter();
    write(measure);
    delimited(field, measure.written(), write);
  }
  template <class Write>
  void nested_bytes(std::uint32_t field, Write&& write) {
    Writer<NullSink> measure = Writer<NullSink>::counter();
    write(measure);
    if (measure.written() != 0) delimited(field, measure.written(), write);
  }

  // A length-delimited field of exactly `size` bytes, which `fill(out)` writes with the raw
  // writers below (or with field writers, for an embedded message).
  template <class Fill>
  void delimited(std::uint32_t field, std::size_t size, Fill&& fill) {
    key(field, WireType::LengthDelimited);
    varint(size);
    if constexpr (std::is_same_v<Sink, NullSink>) {
      written_ += size;
    } else {
      const std::size_t start = written_;
      fill(*this);
      TESSARO_CHECK(written_ - start == size, "protobuf writer: a length-delimited field missed its length");
    }
  }

  // Raw pieces.
  void key(std::uint32_t field, WireType type) { varint(key_value(field, type)); }
  void varint(std::uint64_t value) {
    std::uint8_t buffer[10];
    std::size_t size = 0;
    while (value >= 0x80) {
      buffer[size++] = static_cast<std::uint8_t>(value | 0x80);
      value >>= 7;
    }
    buffer[size++] = static_cast<std::uint8_t>(value);
    raw(buffer, size);
  }
  void fixed64(std::uint64_t value) {
    std::uint8_t buffer[8];
    for (int i = 0; i < 8; ++i) buffer[i] = static_cast<std::uint8_t>(value >> (8 * i));
    raw(buffer, 8);
  }
  void byte(std::uint8_t value) { raw(&value, 1); }
  void raw(const void* data, std::size_t size) {
    if (size == 0) return;
    sink_.write(data, size);
    written_ += size;
  }

  static Writer<NullSink> counter() noexcept {
    static NullSink null;
    return Writer<NullSink>(null);
  }

 private:
  void varint_field(std::uint32_t field, std::uint64_t value) {
    key(field, WireType::Varint);
    varint(value);
  }
  void float64_field(std::uint32_t field, double value) {
    key(field, WireType::SixtyFourBit);
    fixed64(std::bit_cast<std::uint64_t>(value));
  }
  void delimited_raw(std::uint32_t field, const void* data, std::size_t size) {
    delimited(field, size, [&](Writer& out) { out.raw(data, size); });
  }
  template <class T, class Widen>
  void packed_varints(std::uint32_t field, std::span<const T> values, Widen widen) {
    if (values.empty()) return;
    std::size_t size = 0;
    for (T v : values) size += varint_len(widen(v));
    delimited(field, size, [&](Writer& out) {
      for (T v : values) out.varint(widen(v));
    });
  }

  Sink& sink_;
  std::size_t written_ = 0;
};

// The exact length of the encoding of `message`.
template <class M>
std::size_t encoded_len(const M& message) {
  Writer<NullSink> out = Writer<NullSink>::counter();
  write_fields(out, message);
  return out.written();
}

// The encoding of `message`, in one buffer allocated at its exact length.
template <class M>
Bytes encode(const M& message) {
  Bytes buffer(encoded_len(message));
  SpanSink sink(buffer);
  Writer<SpanSink> out(sink);
  write_fields(out, message);
  TESSARO_CHECK(out.written() == buffer.size(), "protobuf writer: encoded length mismatch");
  return buffer;
}

// Streams the encoding of `message` into `sink`; returns the number of bytes written.
template <class M, class Sink>
std::size_t write_to(Sink& sink, const M& message) {
  Writer<Sink> out(sink);
  write_fields(out, message);
  return out.written();
}

}  // namespace tessaro_serializer::wire
