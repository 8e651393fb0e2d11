// The protobuf wire format: wire types and encoded sizes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaro_serializer::wire {

using Bytes = std::vector<std::uint8_t>;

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

}  // namespace tessaro_serializer::wire
