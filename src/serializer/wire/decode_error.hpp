// The failure of the protobuf reader.
#pragma once

#include <string>
#include <string_view>

namespace tessaro_serializer::wire {

// "failed to decode Protobuf message: ", then "Message.field: " for every field whose value held
// the failure, innermost first, then the description ("invalid varint", "buffer underflow", ...).
//
// Not a std::exception, so that no `catch (const std::exception&)` takes it for a fault. It never
// leaves the serializer: its entry points turn it into TessaroError Decoding (parse_message), or,
// for the envelopes, take input that does not parse as a payload without an envelope.
class DecodeError {
 public:
  explicit DecodeError(std::string description);

  // Adds the context of the field being read one level further out.
  void push(std::string_view message, std::string_view field);

  const std::string& description() const noexcept { return description_; }
  // The whole text.
  const std::string& text() const noexcept { return text_; }

 private:
  std::string description_;
  std::string context_;
  std::string text_;
};

}  // namespace tessaro_serializer::wire
