/*
 * Wraps a payload in an envelope with its layout number and takes it out again. Input that does
 * not parse as an envelope comes back whole, with no version.
 */
#include "serializer/versionize.hpp"

#include "error/fault.hpp"

namespace tessaro_serializer {

Version version_from(std::uint32_t value) {
  switch (value) {
    case 0:
      return Version::V0;
    case 1:
      return Version::V1;
    default:
      tessaro_error::raise_fault("unkown version");
  }
}

Bytes versioned_to_bytes(std::uint32_t version, Bytes data) {
  return wire::encode(SerVersioned{version, std::move(data)});
}

Versioned versioned_from_bytes(std::span<const std::uint8_t> input) {
  SerVersioned outer;
  try {
    outer = wire::decode<SerVersioned>(input);
  } catch (const wire::DecodeError&) {
    return {Bytes(input.begin(), input.end()), std::nullopt};
  }
  // Outside the try, so version 2 raises a fault and is not taken for bare data.
  return {std::move(outer.data), version_from(outer.version)};
}

}  // namespace tessaro_serializer
