/*
 * Decodes, checks, measures and re-encodes UTF-8, and answers questions about characters from a
 * range table and utf8proc. Counting, prefixes, widths and lower-casing step through a text by the
 * length that first_code_point reports, which is at least 1 for non-empty input, so their loops
 * end. That decoder turns malformed input into U+FFFD and goes on, while utf8_error stops at the
 * first malformed place and reports it. Nothing is kept between calls.
 */
#include "types/unicode.hpp"

#include <algorithm>
#include <cstdint>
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
  // The search relies on ranges sorted by `lo` that do not overlap: it finds the first range
  // starting after c, so only the one before it can hold c. If c lies below the first range, there
  // is none before it.
  auto it = std::upper_bound(std::begin(kAlphabetic), std::end(kAlphabetic), c,
                             [](char32_t value, const Range& r) { return value < r.lo; });
  return it != std::begin(kAlphabetic) && c <= std::prev(it)->hi;
}

// Empty text gives 0 with length 0. For malformed text, `length` covers just the bytes consumed,
// so that a caller can go on behind them.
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
    // A stray continuation byte, or a lead that no valid sequence has (C0, C1, F5 and up), is
    // consumed alone.
    length = 1;
    return 0xfffd;
  }
  std::size_t i = 1;
  // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC. The loop stops before a
  // byte that does not continue the sequence, so E2 82 41 gives U+FFFD with length 2 and the "A"
  // is read next.
  for (; i <= need && i < text.size() && (byte(i) & 0xc0) == 0x80; ++i) value = (value << 6) | (byte(i) & 0x3f);
  length = i;
  // Overlong two-byte forms need no test here, since the leads C0 and C1 are already rejected
  // above.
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

// A malformed sequence counts as one, just as the decoder reads it.
std::size_t code_point_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += scalar_length(text, at)) ++count;
  return count;
}

// The cut falls between sequences, never inside one, and a count beyond the text gives all of it.
// The result points into `text` and owns nothing.
std::string_view code_point_prefix(std::string_view text, std::size_t count) noexcept {
  std::size_t at = 0;
  for (; count > 0 && at < text.size(); --count) at += scalar_length(text, at);
  return text.substr(0, at);
}

}  // namespace tessaro_types

// ---- Lower case and display widths (utf8proc) ----

#include <string>
#include <vector>

#include <utf8proc.h>

namespace tessaro_types {
namespace {

// Case_Ignorable: the categories Mn, Me, Cf, Lm and Sk, and the Word_Break classes MidLetter,
// MidNumLet and Single_Quote.
bool is_case_ignorable(char32_t c) noexcept {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_SK:
      return true;
    default:
      break;
  }
  switch (c) {
    case 0x27: case 0x2E: case 0x3A: case 0xB7: case 0x387: case 0x55F: case 0x5F4: case 0x2018: case 0x2019:
    case 0x2024: case 0x2027: case 0xFE13: case 0xFE52: case 0xFE55: case 0xFF07: case 0xFF0E: case 0xFF1A:
      return true;
    default:
      return false;
  }
}

// Cased (Lowercase, Uppercase or Lt), as far as the final sigma sees it: only for characters that
// are not case-ignorable. Beyond the letter categories, those are the characters with a case
// mapping and the few of Other_Lowercase and Other_Uppercase without one.
bool is_cased(char32_t c) noexcept {
  const auto cp = static_cast<utf8proc_int32_t>(c);
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
      return true;
    default:
      break;
  }
  if (utf8proc_tolower(cp) != cp || utf8proc_toupper(cp) != cp) return true;
  return c == 0xAA || c == 0xBA || (c >= 0x1F130 && c <= 0x1F149) || (c >= 0x1F150 && c <= 0x1F169) ||
         (c >= 0x1F170 && c <= 0x1F189);
}

// Whether the capital sigma at `i` ends a word.
bool final_sigma(const std::vector<char32_t>& text, std::size_t i) {
  // Case-ignorable characters are skipped on both sides. A cased character must come before and
  // none may follow: in "ΑΣ." the full stop is skipped and the sigma is final, while a sigma alone
  // is not.
  std::size_t j = i;
  while (j > 0 && is_case_ignorable(text[j - 1])) --j;
  if (j == 0 || !is_cased(text[j - 1])) return false;
  j = i + 1;
  while (j < text.size() && is_case_ignorable(text[j])) ++j;
  return j == text.size() || !is_cased(text[j]);
}

}  // namespace

std::optional<Utf8Error> utf8_error(std::string_view text) noexcept {
  const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::uint8_t* p = begin;
  const std::uint8_t* end = p + text.size();
  // Takes a byte only if it lies in the range. After a failure p therefore still stands at the
  // offending byte, and p - start is the length of the malformed part.
  auto continuation = [&](std::uint8_t low, std::uint8_t high) {
    if (p == end || *p < low || *p > high) return false;
    ++p;
    return true;
  };
  while (p != end) {
    const std::uint8_t* start = p;
    const std::uint8_t lead = *p++;
    if (lead < 0x80) continue;
    bool ok = false;
    if (lead >= 0xC2 && lead <= 0xDF) {
      ok = continuation(0x80, 0xBF);
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      // The second byte's range is narrowed so that no decoded value needs checking: after E0 it
      // excludes overlong forms, after ED the surrogates.
      const std::uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
      const std::uint8_t high = lead == 0xED ? 0x9F : 0xBF;
      ok = continuation(low, high) && continuation(0x80, 0xBF);
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      // Likewise, F0 excludes overlong forms and F4 the values above U+10FFFF.
      const std::uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
      const std::uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
      ok = continuation(low, high) && continuation(0x80, 0xBF) && continuation(0x80, 0xBF);
    } else {
      // Not a lead byte at all: a subpart of one byte, also at the very end.
      return Utf8Error{static_cast<std::size_t>(start - begin), 1};
    }
    if (!ok) {
      const auto at = static_cast<std::size_t>(start - begin);
      // The text ended inside a sequence that was valid so far, which more bytes could complete,
      // so no length is given: E2 82 at the end lands here, but E2 82 41 reports length 2.
      if (p == end) return Utf8Error{at, std::nullopt};
      return Utf8Error{at, static_cast<std::size_t>(p - start)};
    }
  }
  return std::nullopt;
}

// The branches pick the shortest form, one to four bytes: U+20AC becomes E2 82 AC. The value
// itself is not checked, so c should be a scalar value.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// Adds up the widths of single code points; a malformed sequence counts with the width of U+FFFD.
std::size_t display_width(std::string_view text) noexcept {
  std::size_t width = 0;
  for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
    const char32_t c = first_code_point(text.substr(pos), length);
    // utf8proc reports no negative widths; a future table that did would count as zero here.
    width += static_cast<std::size_t>(std::max(0, utf8proc_charwidth(static_cast<utf8proc_int32_t>(c))));
  }
  return width;
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Pure ASCII has no sigma and no mapping that changes length, so it is converted bytewise
  // without the vector.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (const char c : text) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return out;
  }
  // The sigma looks at its neighbours, so the text is decoded first.
  std::vector<char32_t> points;
  for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
    points.push_back(first_code_point(text.substr(pos), length));
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    // U+0130 becomes two code points, "i" and the combining dot U+0307 (CC 87), which
    // utf8proc_tolower cannot return as its single result.
    if (c == 0x130) {
      out.append("i\xCC\x87");
    } else if (c == 0x3A3) {
      // U+03C2 is the small sigma at a word's end, U+03C3 the one used elsewhere.
      append_utf8(out, final_sigma(points, i) ? 0x3C2 : 0x3C3);
    } else {
      append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    }
  }
  return out;
}

}  // namespace tessaro_types
