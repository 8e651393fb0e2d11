// The version envelope: which message layout a payload follows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// The payload of a container: bytes of its own, or a block of memory that the decompressor wrote,
// taken without being cleared first (its pages are touched only as the content is written).
class Payload {
 public:
  Payload() = default;
  Payload(Bytes bytes) noexcept : bytes_(std::move(bytes)) {}  // NOLINT(google-explicit-constructor)
  Payload(std::unique_ptr<std::uint8_t[]> block, std::size_t size) noexcept : block_(std::move(block)), size_(size) {}
  // A copy holds bytes of its own.
  Payload(const Payload& other) : bytes_(other.begin(), other.end()) {}
  Payload& operator=(const Payload& other) {
    if (this != &other) *this = Payload(other);
    return *this;
  }
  Payload(Payload&&) noexcept = default;
  Payload& operator=(Payload&&) noexcept = default;

  const std::uint8_t* data() const noexcept { return block_ ? block_.get() : bytes_.data(); }
  std::size_t size() const noexcept { return block_ ? size_ : bytes_.size(); }
  const std::uint8_t* begin() const noexcept { return data(); }
  const std::uint8_t* end() const noexcept { return data() + size(); }
  operator std::span<const std::uint8_t>() const noexcept { return {data(), size()}; }  // NOLINT
  // The bytes of its own, which a payload read from a block has none of.
  Bytes& bytes() noexcept { return bytes_; }
  // A copy of the payload as Bytes.
  Bytes copy() const { return Bytes(begin(), end()); }

  friend bool operator==(const Payload& a, std::span<const std::uint8_t> b) noexcept {
    return std::ranges::equal(std::span<const std::uint8_t>(a), b);
  }
  friend bool operator==(const Payload& a, const Bytes& b) noexcept { return a == std::span<const std::uint8_t>(b); }
  friend bool operator==(const Payload& a, const Payload& b) noexcept { return a == std::span<const std::uint8_t>(b); }

 private:
  Bytes bytes_;
  std::unique_ptr<std::uint8_t[]> block_;
  std::size_t size_ = 0;
};

// A container whose outer envelope has been read.
struct Versioned {
  Payload data;
  std::optional<Version> version;  // empty when the input was not a SerVersioned

  // The same version with new data; the old data is released.
  Versioned finalize(Payload new_data) && { return {std::move(new_data), version}; }
};

// The bytes of SerVersioned {version, data}.
Bytes versioned_to_bytes(std::uint32_t version, Bytes data);

// Reads the outer envelope. Never fails: input that is not a SerVersioned is all data, with no
// version. A version above 1 is the internal fault of version_from.
Versioned versioned_from_bytes(std::span<const std::uint8_t> input);

}  // namespace tessaro_serializer
