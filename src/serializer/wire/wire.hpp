// The protobuf wire format: wire types and encoded sizes.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace tessaro_serializer::wire {

using Bytes = std::vector<std::uint8_t>;
// Bytes read in place: a view into the input being read, valid while the input is.
using View = std::span<const std::uint8_t>;

enum class WireType : std::uint8_t {
  Varint = 0,
  SixtyFourBit = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  ThirtyTwoBit = 5,
};

// Embedded messages and groups together nest at most this deep below the outermost message.
inline constexpr int kRecursionLimit = 100;

constexpr std::size_t varint_len(std::uint64_t value) noexcept {
  return (static_cast<std::size_t>(std::bit_width(value | 1)) + 6) / 7;
}

constexpr std::uint64_t key_value(std::uint32_t field, WireType type) noexcept {
  return (std::uint64_t{field} << 3) | static_cast<std::uint64_t>(type);
}

constexpr std::size_t key_len(std::uint32_t field) noexcept { return varint_len(std::uint64_t{field} << 3); }

// The scalar types that travel as varints: uint32, uint64, int32, int64 and bool.
template <class T>
concept VarintScalar = std::same_as<T, std::uint32_t> || std::same_as<T, std::uint64_t> ||
                       std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t> || std::same_as<T, bool>;

// The varint of a value; a negative int32 is sign-extended to 64 bits (and takes ten bytes).
template <VarintScalar T>
constexpr std::uint64_t varint_of(T value) noexcept {
  if constexpr (std::is_signed_v<T>) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
  } else {
    return static_cast<std::uint64_t>(value);
  }
}

// The value a varint reads back as: 32-bit types keep the low 32 bits (int32 as two's
// complement), and any non-zero varint is true.
template <VarintScalar T>
constexpr T from_varint(std::uint64_t varint) noexcept {
  if constexpr (std::same_as<T, bool>) {
    return varint != 0;
  } else if constexpr (std::same_as<T, std::int32_t>) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(varint));
  } else {
    return static_cast<T>(varint);
  }
}

}  // namespace tessaro_serializer::wire
