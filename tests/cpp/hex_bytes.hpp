// Byte strings written as hexadecimal text in tests; blanks in the text are ignored.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits.push_back(c);
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

inline std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// A length-delimited field in hexadecimal: the key byte `key`, the length of the payload (below
// 128, one byte) and the payload.
inline std::string delimited_hex(std::string_view key, std::string_view payload_hex) {
  const std::size_t size = from_hex(payload_hex).size();
  const std::uint8_t length[] = {static_cast<std::uint8_t>(size)};
  return std::string(key) + to_hex(length) + std::string(payload_hex);
}

// The same for a text.
inline std::string text_field_hex(std::string_view key, std::string_view text) {
  return delimited_hex(key, to_hex(std::vector<std::uint8_t>(text.begin(), text.end())));
}
