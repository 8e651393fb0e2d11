/*
 * Finds white space by scanning UTF-8 from either end of a view and returns subviews, so no text
 * is copied. Bytes below 0x80 are tested directly; the others are decoded and looked up in the
 * range table. The scanners return byte counts, which the trimming functions cut off.
 */
#include "types/white_space.hpp"

#include <cstddef>

#include "types/code_point_ranges.hpp"
#include "types/unicode.hpp"

namespace tessaro_types {
namespace {

constexpr CodePointRange kWhiteSpace[] = {
#include "types/white_space_table.inc"
};

bool is_ascii_white_space(unsigned char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The number of bytes of white space that `text` begins with.
std::size_t leading_white_space(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (!is_ascii_white_space(byte)) break;
      ++i;
      continue;
    }
    std::size_t length;
    const char32_t c = first_code_point(text.substr(i), length);
    // U+FFFD also stands for a malformed sequence, so the scan stops there and those bytes stay in
    // the text.
    if (c == 0xfffd || !is_white_space(c)) break;
    i += length;
  }
  return i;
}

// The number of bytes of white space that `text` ends with.
std::size_t trailing_white_space(std::string_view text) noexcept {
  std::size_t end = text.size();
  while (end > 0) {
    const auto byte = static_cast<unsigned char>(text[end - 1]);
    if (byte < 0x80) {
      if (!is_ascii_white_space(byte)) break;
      --end;
      continue;
    }
    // A multi-byte sequence: back to its lead byte (at most three continuation bytes).
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
    std::size_t length;
    const char32_t c = first_code_point(text.substr(start, end - start), length);
    // The decoded length must cover the whole span stepped back over: of E3 80 80 80 the decoder
    // takes three bytes, so the fourth is a stray and trimming stops.
    if (length != end - start || c == 0xfffd || !is_white_space(c)) break;
    end = start;
  }
  return text.size() - end;
}

}  // namespace

bool is_white_space(char32_t c) noexcept { return in_ranges(kWhiteSpace, c); }

std::string_view trim_white_space(std::string_view text) noexcept {
  text.remove_prefix(leading_white_space(text));
  // Works on what the first cut left: text that is all white space is empty by now, so nothing is
  // counted twice.
  text.remove_suffix(trailing_white_space(text));
  return text;
}

std::string_view trim_leading_white_space(std::string_view text) noexcept {
  return text.substr(leading_white_space(text));
}

std::string_view next_word(std::string_view& rest) noexcept {
  rest = trim_leading_white_space(rest);
  std::size_t i = 0;
  while (i < rest.size()) {
    const auto byte = static_cast<unsigned char>(rest[i]);
    if (byte < 0x80) {
      if (is_ascii_white_space(byte)) break;
      ++i;
      continue;
    }
    std::size_t length;
    const char32_t c = first_code_point(rest.substr(i), length);
    if (c != 0xfffd && is_white_space(c)) break;
    i += length;
  }
  // Taken before `rest` moves: from " ab cd" the word is "ab" and `rest` keeps " cd", whose space
  // the next call trims.
  const std::string_view word = rest.substr(0, i);
  rest.remove_prefix(i);
  return word;
}

}  // namespace tessaro_types
