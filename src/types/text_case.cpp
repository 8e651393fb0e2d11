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

}  // namespace

void append_upper_case(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char byte = text[i];
    if (static_cast<unsigned char>(byte) < 0x80) {
      out += (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : byte;
      ++i;
      continue;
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
    i += length;
  }
}

std::string upper_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_upper_case(out, text);
  return out;
}

}  // namespace tessaro_types
