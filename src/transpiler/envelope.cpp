/*
 * Turns artifact and backward envelopes into bytes and back. The form is a four-byte magic, a
 * version byte, then fields that each follow their own length. Fields carry no names or numbers,
 * so decoding must read them in the order encoding wrote them. An artifact envelope holds a whole
 * backward envelope, header included, as its last field.
 */
#include "transpiler/envelope.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>

#include "error/error.hpp"
#include "types/unicode.hpp"

namespace tessaro_transpiler {
namespace {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

constexpr std::uint8_t kVersion = 1;
constexpr std::array<std::uint8_t, 4> kArtifactMagic{'P', 'T', 'A', '1'};
constexpr std::array<std::uint8_t, 4> kBackwardMagic{'P', 'T', 'B', '1'};

[[noreturn]] void fail(std::string text) { throw TessaroError(ErrorKind::Decoding, std::move(text)); }

class Writer {
 public:
  explicit Writer(const std::array<std::uint8_t, 4>& magic) : out_(magic.begin(), magic.end()) {
    out_.push_back(kVersion);
  }

  Writer& field(std::span<const std::uint8_t> bytes) {
    const std::uint32_t length = envelope_field_length(bytes.size());
    // The length goes out high byte first: 258 becomes 00 00 01 02, and an empty field is four
    // zero bytes.
    for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(length >> shift));
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Writer& field(std::string_view text) {
    return field(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
};

class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, 4>& magic) : bytes_(bytes) {
    // The size test comes first, so that neither the magic comparison nor the read of the version
    // at index 4 runs past a short input.
    if (bytes.size() < 5 || !std::equal(magic.begin(), magic.end(), bytes.begin())) fail("invalid artifact header");
    if (bytes[4] != kVersion) fail("unsupported artifact version: " + std::to_string(bytes[4]));
    at_ = 5;
  }

  std::span<const std::uint8_t> field() {
    // at_ never exceeds the size, so this subtraction cannot wrap.
    if (bytes_.size() - at_ < 4) fail("truncated artifact field length");
    std::uint64_t length = 0;
    for (int i = 0; i < 4; ++i) length = (length << 8) | bytes_[at_ + static_cast<std::size_t>(i)];
    at_ += 4;
    // Comparing with the bytes left, rather than adding the length to at_, keeps a huge declared
    // length from overflowing; with 3 bytes left, a length of 4 fails.
    if (std::uint64_t{bytes_.size() - at_} < length) fail("truncated artifact field content");
    std::span<const std::uint8_t> out = bytes_.subspan(at_, static_cast<std::size_t>(length));
    at_ += out.size();
    return out;
  }

  std::string text() {
    std::span<const std::uint8_t> bytes = field();
    std::string out(bytes.begin(), bytes.end());
    if (const std::optional<tessaro_types::Utf8Error> bad = tessaro_types::utf8_error(out)) {
      const std::string at = std::to_string(bad->valid_up_to);
      // No error length means the text ends inside a sequence: "a" followed by a lone C3 byte
      // reports index 1.
      if (!bad->error_len) fail("incomplete utf-8 byte sequence from index " + at);
      fail("invalid utf-8 sequence of " + std::to_string(*bad->error_len) + " bytes from index " + at);
    }
    return out;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::uint32_t envelope_field_length(std::size_t size) {
  // A size of 4294967295 still fits the four length bytes; one more throws instead of being cut to
  // 0.
  if (std::uint64_t{size} > std::numeric_limits<std::uint32_t>::max()) {
    throw TessaroError(ErrorKind::Internal,
                       "artifact field too large for the envelope: " + std::to_string(size) + " bytes");
  }
  return static_cast<std::uint32_t>(size);
}

Bytes BackwardEnvelope::encode() const { return Writer(kBackwardMagic).field(pass_module).field(pass_qualname).take(); }

BackwardEnvelope BackwardEnvelope::decode(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes, kBackwardMagic);
  BackwardEnvelope out;
  out.pass_module = reader.text();
  out.pass_qualname = reader.text();
  return out;
}

Bytes ArtifactEnvelope::encode() const {
  return Writer(kArtifactMagic)
      .field(artifact_module)
      .field(artifact_qualname)
      .field(payload)
      .field(backward.encode())
      .take();
}

ArtifactEnvelope ArtifactEnvelope::decode(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes, kArtifactMagic);
  ArtifactEnvelope out;
  out.artifact_module = reader.text();
  out.artifact_qualname = reader.text();
  std::span<const std::uint8_t> payload = reader.field();
  // The field is only a view into the input, so the payload is copied to outlive it.
  out.payload.assign(payload.begin(), payload.end());
  out.backward = BackwardEnvelope::decode(reader.field());
  return out;
}

}  // namespace tessaro_transpiler
