// The version envelope: which message layout a payload follows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "serializer/wire/wire.hpp"

namespace tessaro_serializer::wire {
class Field;
}

namespace tessaro_serializer {

using wire::Bytes;

// V0 selects the layouts of versions::v0, V1 those of versions::v1.
enum class Version : std::uint32_t { V0 = 0, V1 = 1 };

// 0 and 1 are versions; any other value is the internal fault "unkown version".
Version version_from(std::uint32_t value);

// The outer message of every serialised object.
struct SerVersioned {
  static constexpr std::string_view kName = "SerVersioned";

  std::uint32_t version = 0;  // 1: the payload's layout; absent means 0
  Bytes data;                 // 2: the encoding of SerCompressed
};

template <class Out>
void write_fields(Out& out, const SerVersioned& message) {
  out.uint32(1, message.version);
  out.bytes(2, message.data);
}
void merge_field(wire::Field& field, SerVersioned& message);
std::string debug_text(const SerVersioned& message);

// A container whose outer envelope has been read.
struct Versioned {
  Bytes data;
  std::optional<Version> version;  // empty when the input was not a SerVersioned

  // The same version with new data; the old data is released.
  Versioned finalize(Bytes new_data) && { return {std::move(new_data), version}; }
};

// The bytes of SerVersioned {version, data}.
Bytes versioned_to_bytes(std::uint32_t version, Bytes data);

// Reads the outer envelope. Never fails: input that is not a SerVersioned is all data, with no
// version. A version above 1 is the internal fault of version_from.
Versioned versioned_from_bytes(std::span<const std::uint8_t> input);

}  // namespace tessaro_serializer
