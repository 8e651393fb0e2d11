// The version envelope: which message layout a payload follows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "serializer/wire/message.hpp"

namespace tessaro_serializer {

using wire::Bytes;

// V0 selects the layouts of versions::v0, V1 those of versions::v1.
enum class Version : std::uint32_t { V0 = 0, V1 = 1 };

// 0 and 1 are versions; any other value is the internal fault "unkown version".
Version version_from(std::uint32_t value);

// The outer message of every serialised object.
struct SerVersioned {
  std::uint32_t version = 0;  // the payload's layout; absent means 0
  Bytes data;                 // the encoding of SerCompressed

  using Layout = wire::message<"SerVersioned", wire::field<1, "version", &SerVersioned::version>,
                               wire::field<2, "data", &SerVersioned::data>>;
};

using wire::debug_text;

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
