/*
 * Turns both ways of failing to read a message, bytes that do not parse and a parsed message that
 * its reader refuses, into the library's own error type.
 */
#include "serializer/encode.hpp"

#include "error/error.hpp"

namespace tessaro_serializer {

void throw_decoding_failed(const wire::DecodeError& error) {
  throw tessaro_error::protobuf_decode_failed(error.text());
}

void throw_message_refused(std::string_view message, std::string_view description) {
  std::string text;
  text.reserve(message.size() + 2 + description.size());
  text.append(message).append(": ").append(description);
  throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Decoding, std::move(text));
}

}  // namespace tessaro_serializer
