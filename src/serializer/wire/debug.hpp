// Debug texts of messages: the message's name, then its fields as "name: value" in braces, as in
// "SerVersioned { version: 1, data: [8, 1] }"; byte strings are lists of numbers.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro_serializer::wire {

class DebugStruct {
 public:
  DebugStruct(std::string& out, std::string_view name) : out_(out) { out_.append(name); }

  template <std::unsigned_integral T>
  DebugStruct& field(std::string_view name, T value) {
    start(name);
    out_.append(std::to_string(value));
    return *this;
  }
  DebugStruct& field(std::string_view name, bool value);
  DebugStruct& field(std::string_view name, double value);
  DebugStruct& field(std::string_view name, std::string_view value);
  DebugStruct& field(std::string_view name, std::span<const std::uint8_t> value);
  DebugStruct& field(std::string_view name, std::span<const std::uint32_t> value);
  DebugStruct& field(std::string_view name, std::span<const double> value);
  DebugStruct& field(std::string_view name, const std::vector<bool>& value);
  DebugStruct& field(std::string_view name, std::span<const std::string> value);
  DebugStruct& field(std::string_view name, std::span<const std::vector<std::uint8_t>> value);

  void finish() {
    if (!first_) out_.append(" }");
  }

 private:
  void start(std::string_view name);

  std::string& out_;
  bool first_ = true;
};

}  // namespace tessaro_serializer::wire
