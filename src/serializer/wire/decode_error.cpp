/*
 * Keeps the full error text ready while field contexts gather: each push appends one outer level
 * to the stored contexts, then rebuilds the text from prefix, contexts and description.
 */
#include "serializer/wire/decode_error.hpp"

namespace tessaro_serializer::wire {
namespace {

constexpr std::string_view kPrefix = "failed to decode Protobuf message: ";

}  // namespace

DecodeError::DecodeError(std::string description) : description_(std::move(description)) {
  text_.reserve(kPrefix.size() + description_.size());
  text_.append(kPrefix).append(description_);
}

void DecodeError::push(std::string_view message, std::string_view field) {
  context_.append(message).append(".").append(field).append(": ");
  text_.clear();
  text_.append(kPrefix).append(context_).append(description_);
}

}  // namespace tessaro_serializer::wire
