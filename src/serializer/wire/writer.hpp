// Protobuf writer: the encodings of fields, into any byte sink.
//
// A Writer over a NullSink only counts bytes, which gives the exact encoded length of what a
// Writer over a SpanSink then writes into one buffer of that length; any other sink that has
// `write(const void*, std::size_t)`, such as a hasher, takes the same bytes as they come, so that
// no message's bytes need be held anywhere. Messages are written from their field lists
// (message.hpp).
#pragma once

#include <bit>
#include <concepts>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "error/fault.hpp"
#include "serializer/wire/wire.hpp"

namespace tessaro_serializer::wire {

// Writes the varint of `value` at `at` (room for ten bytes); gives its length.
inline std::size_t put_varint(std::uint8_t* at, std::uint64_t value) noexcept {
  // Ids and lengths mostly take one or two bytes: those without the loop.
  if (value < 0x80) {
    at[0] = static_cast<std::uint8_t>(value);
    return 1;
  }
  if (value < 0x4000) {
    at[0] = static_cast<std::uint8_t>(value | 0x80);
    at[1] = static_cast<std::uint8_t>(value >> 7);
    return 2;
  }
  std::size_t size = 0;
  while (value >= 0x80) {
    at[size++] = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  at[size++] = static_cast<std::uint8_t>(value);
  return size;
}

// Writes `value` little-endian at `at`.
inline void put_fixed64(std::uint8_t* at, std::uint64_t value) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &value, 8);
  } else {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// The encoders of `Writer::gathered`: a value's varint, a double's eight bytes.
template <VarintScalar T>
struct VarintPiece {
  static constexpr std::size_t kMost = 10;
  std::size_t operator()(std::uint8_t* at, T value) const noexcept { return put_varint(at, varint_of(value)); }
};
template <VarintScalar T>
inline constexpr VarintPiece<T> kVarint{};
struct Fixed64Piece {
  static constexpr std::size_t kMost = 8;
  std::size_t operator()(std::uint8_t* at, double value) const noexcept {
    put_fixed64(at, std::bit_cast<std::uint64_t>(value));
    return 8;
  }
};
inline constexpr Fixed64Piece kFixed64{};

// Discards the bytes; a Writer over it only counts them.
struct NullSink {
  void write(const void*, std::size_t) noexcept {}
  void zeros(std::size_t) noexcept {}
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
  void zeros(std::size_t size) {
    TESSARO_CHECK(size <= static_cast<std::size_t>(end_ - pos_), "protobuf writer overran its buffer");
    std::memset(pos_, 0, size);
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

  // One field whose value is present: the field lists decide what is left out (see message.hpp).
  template <VarintScalar T>
  void varint_field(std::uint32_t field, T value) {
    key(field, WireType::Varint);
    varint(varint_of(value));
  }
  void float64_field(std::uint32_t field, double value) {
    key(field, WireType::SixtyFourBit);
    fixed64(std::bit_cast<std::uint64_t>(value));
  }
  void bytes_field(std::uint32_t field, const void* data, std::size_t size) {
    delimited(field, size, [&](Writer& out) { out.raw(data, size); });
  }

  // Repeated scalars as one packed run; an empty list is left out.
  template <VarintScalar T>
  void packed_varints(std::uint32_t field, std::span<const T> values) {
    if (values.empty()) return;
    std::size_t size = 0;
    for (T v : values) size += varint_len(varint_of(v));
    delimited(field, size, [&](Writer& out) {
      out.gathered(
          [&](auto&& put) {
            for (T v : values) put(v);
          },
          kVarint<T>);
    });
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

  // A packed run of values of type T (a varint scalar or double) that `walk(put)` hands to `put`
  // one by one; the walk runs once to measure the run, unless `walk.packed_size()` gives its
  // length in bytes, and once more to write it.
  // A walk that can write its run faster than value by value (runs of zeros filled at once) says
  // so in `write_packed(out)`, which writes the run's `packed_size()` bytes.
  template <class T, class Walk>
  void packed_walk(std::uint32_t field, const Walk& walk) {
    static_assert(VarintScalar<T> || std::same_as<T, double>, "a packed run holds varint scalars or doubles");
    std::size_t size = 0;
    if constexpr (requires { walk.packed_size(); }) {
      size = walk.packed_size();
    } else if constexpr (std::same_as<T, double>) {
      walk([&](double) { size += 8; });
    } else {
      walk([&](T v) { size += varint_len(varint_of(v)); });
    }
    if (size == 0) return;
    delimited(field, size, [&](Writer& out) {
      if constexpr (requires { walk.write_packed(out); }) {
        walk.write_packed(out);
      } else if constexpr (std::same_as<T, double>) {
        out.gathered(walk, kFixed64);
      } else {
        out.gathered(walk, kVarint<T>);
      }
    });
  }

  // The pieces that `walk(put)` hands to `put`, each written by `encode` (at most `Encode::kMost`
  // bytes, its length given back), gathered on the stack and handed to the sink a block at a
  // time: a sink's write per varint or per double costs more than the piece itself (the raw
  // encode of a dense QUBO, 5 MB: 19 ms and 78 M instructions piece by piece, 9.5 ms and 26 M
  // gathered, with the single pass of SerExpressionWriter).
  template <class Walk, class Encode>
  void gathered(const Walk& walk, const Encode& encode) {
    std::uint8_t block[4096];
    std::size_t used = 0;  // a local, which the bytes written into the block cannot alias
    walk([&](auto piece) {
      if (used > sizeof block - Encode::kMost) [[unlikely]] {
        raw(block, used);
        used = 0;
      }
      used += encode(block + used, piece);
    });
    raw(block, used);
  }

  // An inner message whose fields `write(out)` writes, run once to measure and once to write:
  // `nested` as an embedded message, written also when it encodes to nothing (its presence is
  // information); `nested_bytes` as a bytes field, left out like any empty one.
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
    raw(buffer, put_varint(buffer, value));
  }
  void fixed64(std::uint64_t value) {
    std::uint8_t buffer[8];
    put_fixed64(buffer, value);
    raw(buffer, 8);
  }
  void byte(std::uint8_t value) { raw(&value, 1); }
  void raw(const void* data, std::size_t size) {
    if (size == 0) return;
    sink_.write(data, size);
    written_ += size;
  }
  // `size` zero bytes, filled at once by a sink that can (`zeros(size)`).
  void zeros(std::size_t size) {
    if constexpr (requires { sink_.zeros(size); }) {
      sink_.zeros(size);
      written_ += size;
    } else {
      static constexpr std::uint8_t kZeros[256] = {};
      for (std::size_t left = size; left != 0;) {
        const std::size_t step = left < sizeof kZeros ? left : sizeof kZeros;
        raw(kZeros, step);
        left -= step;
      }
    }
  }

  static Writer<NullSink> counter() noexcept {
    static NullSink null;
    return Writer<NullSink>(null);
  }

 private:
  Sink& sink_;
  std::size_t written_ = 0;
};

}  // namespace tessaro_serializer::wire
