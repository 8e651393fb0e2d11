#include "types/unicode.hpp"

#include <algorithm>
#include <iterator>

namespace tessaro_types {
namespace {

struct Range {
  char32_t lo;
  char32_t hi;
};

constexpr Range kAlphabetic[] = {
#include "types/alphabetic_table.inc"
};

}  // namespace

bool is_alphabetic(char32_t c) noexcept {
  auto it = std::upper_bound(std::begin(kAlphabetic), std::end(kAlphabetic), c,
                             [](char32_t value, const Range& r) { return value < r.lo; });
  return it != std::begin(kAlphabetic) && c <= std::prev(it)->hi;
}

char32_t first_code_point(std::string_view text, std::size_t& length) noexcept {
  length = 0;
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t need;
  char32_t value;
  if (lead < 0x80) {
    length = 1;
    return lead;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    need = 1;
    value = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    need = 2;
    value = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    need = 3;
    value = lead & 0x07;
  } else {
    length = 1;
    return 0xfffd;
  }
  std::size_t i = 1;
  for (; i <= need && i < text.size() && (byte(i) & 0xc0) == 0x80; ++i) value = (value << 6) | (byte(i) & 0x3f);
  length = i;
  const bool overlong = (need == 2 && value < 0x800) || (need == 3 && value < 0x10000);
  if (i != need + 1 || overlong || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0xfffd;
  return value;
}

namespace {

// The bytes of the scalar value starting at `at` (below text.size()).
std::size_t scalar_length(std::string_view text, std::size_t at) noexcept {
  if (static_cast<unsigned char>(text[at]) < 0x80) return 1;
  std::size_t length = 0;
  first_code_point(text.substr(at), length);
  return length;
}

}  // namespace

std::size_t code_point_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += scalar_length(text, at)) ++count;
  return count;
}

std::string_view code_point_prefix(std::string_view text, std::size_t count) noexcept {
  std::size_t at = 0;
  for (; count > 0 && at < text.size(); --count) at += scalar_length(text, at);
  return text.substr(0, at);
}

}  // namespace tessaro_types
