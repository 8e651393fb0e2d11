#include "serializer/wire/debug.hpp"

namespace tessaro_serializer::wire {

void DebugStruct::start(std::string_view name) {
  out_.append(first_ ? " { " : ", ").append(name).append(": ");
  first_ = false;
}

DebugStruct& DebugStruct::field(std::string_view name, bool value) {
  start(name);
  out_.append(value ? "true" : "false");
  return *this;
}

DebugStruct& DebugStruct::field(std::string_view name, std::span<const std::uint8_t> value) {
  start(name);
  out_.push_back('[');
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i != 0) out_.append(", ");
    out_.append(std::to_string(value[i]));
  }
  out_.push_back(']');
  return *this;
}

}  // namespace tessaro_serializer::wire
