// The envelopes of the artifacts of Python-written passes: small length-prefixed byte forms that
// carry, beside the artifact's own bytes, the import paths of its class and of its pass's class,
// so that a record replays in another process. Plain bytes, no Python.
//
//   "PTA1" 01 | len artifact module | len artifact qualified name | len payload | len "PTB1" envelope
//   "PTB1" 01 | len pass module | len pass qualified name
//
// Every length is an unsigned 32-bit big-endian byte count, followed by that many bytes. Decoding
// checks every length against what remains (in 64 bits) and ignores bytes after the last field;
// its failures are Decoding errors with the texts below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "serializer/wire/wire.hpp"

namespace tessaro_transpiler {

using tessaro_serializer::wire::Bytes;

struct BackwardEnvelope {
  std::string pass_module;
  std::string pass_qualname;

  Bytes encode() const;
  // Decoding "invalid artifact header", "unsupported artifact version: {}", "truncated artifact
  // field length", "truncated artifact field content", "invalid utf-8 sequence of {} bytes from
  // index {}" or "incomplete utf-8 byte sequence from index {}".
  static BackwardEnvelope decode(std::span<const std::uint8_t> bytes);

  friend bool operator==(const BackwardEnvelope&, const BackwardEnvelope&) = default;
};

struct ArtifactEnvelope {
  std::string artifact_module;
  std::string artifact_qualname;
  Bytes payload;
  BackwardEnvelope backward;

  // Internal "artifact field too large for the envelope: {} bytes" for a field of 2^32 bytes or
  // more.
  Bytes encode() const;
  // The errors of BackwardEnvelope::decode, also for the nested envelope.
  static ArtifactEnvelope decode(std::span<const std::uint8_t> bytes);

  friend bool operator==(const ArtifactEnvelope&, const ArtifactEnvelope&) = default;
};

// The 32-bit length of an envelope field of `size` bytes; the Internal error above when it does
// not fit.
std::uint32_t envelope_field_length(std::size_t size);

}  // namespace tessaro_transpiler
