#include "serializer/versionize.hpp"

#include "error/fault.hpp"
#include "serializer/wire/debug.hpp"
#include "serializer/wire/reader.hpp"
#include "serializer/wire/writer.hpp"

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

void merge_field(wire::Field& field, SerVersioned& message) {
  switch (field.number()) {
    case 1:
      return field.uint32("version", message.version);
    case 2:
      return field.bytes("data", message.data);
    default:
      return field.skip();
  }
}

std::string debug_text(const SerVersioned& message) {
  std::string out;
  wire::DebugStruct(out, SerVersioned::kName).field("version", message.version).field("data", message.data).finish();
  return out;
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
  return {std::move(outer.data), version_from(outer.version)};
}

}  // namespace tessaro_serializer
