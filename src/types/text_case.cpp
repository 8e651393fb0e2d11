#include "types/text_case.hpp"

#include <algorithm>
#include <iterator>

#include "types/unicode.hpp"

namespace tessaro_types {
namespace {

struct UpperCase {
  char32_t code_point;
  char32_t mapping[3];  // one to three code points, unused places 0
};

constexpr UpperCase kUpperCase[] = {
#include "types/upper_case_table.inc"
};

// Appends the upper case of the code point (or malformed sequence) at `text[i]`; the index after it.
std::size_t append_upper_case_at(std::string& out, std::string_view text, std::size_t i) {
  const char byte = text[i];
  if (static_cast<unsigned char>(byte) < 0x80) {
    out += (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : byte;
    return i + 1;
  }
  std::size_t length;
  const char32_t c = first_code_point(text.substr(i), length);
  auto it = std::lower_bound(std::begin(kUpperCase), std::end(kUpperCase), c,
                             [](const UpperCase& entry, char32_t value) { return entry.code_point < value; });
  if (it != std::end(kUpperCase) && it->code_point == c) {
    for (char32_t mapped : it->mapping) {
      if (mapped != 0) append_utf8(out, mapped);
    }
  } else {
    append_utf8(out, c);
  }
  return i + length;
}

}  // namespace

void append_upper_case(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) i = append_upper_case_at(out, text, i);
}

bool upper_case_contains(std::string_view text, std::string_view needle) {
  // Each piece of the upper case is searched with the end of the piece before it that could
  // begin an occurrence.
  constexpr std::size_t kPiece = 256;
  std::string window;
  for (std::size_t i = 0; i < text.size();) {
    i = append_upper_case_at(window, text, i);
    if (window.size() >= needle.size() + kPiece) {
      if (window.find(needle) != std::string::npos) return true;
      window.erase(0, window.size() - needle.size() + 1);
    }
  }
  return window.find(needle) != std::string::npos;
}

std::string upper_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_upper_case(out, text);
  return out;
}

}  // namespace tessaro_types
