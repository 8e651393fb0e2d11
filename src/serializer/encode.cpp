#include "serializer/encode.hpp"

#include "error/error.hpp"

namespace tessaro_serializer {

void throw_decoding_failed(const wire::DecodeError& error) {
  throw tessaro_error::protobuf_decode_failed(error.text());
}

}  // namespace tessaro_serializer
