// The interfaces that every message of the serializer implements, and the parse they share.
#pragma once

#include <concepts>
#include <span>
#include <string_view>
#include <utility>

#include "serializer/versionize.hpp"
#include "serializer/wire/message.hpp"

namespace tessaro_serializer {

using wire::Bytes;

// A message built from the library object T (`create`, which most messages build on a `fill`).
template <class M, class T>
concept Creatable = requires(const T& object) {
  { M::create(object) } -> std::same_as<M>;
};

// A message that gives its protobuf encoding.
template <class M>
concept BytesEncodable = requires(const M& message) {
  { message.encode_to_bytes() } -> std::same_as<Bytes>;
};

// A message that parses bytes and builds the library object T from them, with a context (the
// environment handle of expressions and constraint collections) where T needs one.
template <class M, class T, class... Context>
concept BytesDecodable = requires(std::span<const std::uint8_t> bytes, Context&&... context) {
  { M::decode_from_bytes(bytes, std::forward<Context>(context)...) } -> std::same_as<T>;
};

// A library object T read from a container whose payload is decompressed, its message layout
// chosen by the container's version.
template <class T>
concept Decodable = requires(const Versioned& container) {
  { T::decode(container) } -> std::same_as<T>;
};

// Throws the TessaroError Decoding that carries the reader's whole text.
[[noreturn]] void throw_decoding_failed(const wire::DecodeError& error);

// Throws the TessaroError Decoding of a well-formed message that its reader refuses:
// "{message}: {description}", as "SerEnvironment: variable id 3 occurs twice".
[[noreturn]] void throw_message_refused(std::string_view message, std::string_view description);

// Parses `bytes` as message M, its lists kept within `rooms`; a malformed message is TessaroError
// Decoding.
template <wire::MessageType M>
M parse_message(std::span<const std::uint8_t> bytes, std::span<wire::Room> rooms = {}) {
  try {
    return wire::decode<M>(bytes, rooms);
  } catch (const wire::DecodeError& error) {
    throw_decoding_failed(error);
  }
}

}  // namespace tessaro_serializer
