// Full Unicode upper-casing (the unconditional mappings of SpecialCasing.txt included), as text
// parsers compare keywords: "ſubject to" upper-cases to "SUBJECT TO", "ﬆ" to "ST", "ı" to "I",
// "ß" to "SS". No language-dependent rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaro_types {

// The most bytes of UTF-8 text that can upper-case to `code_points` code points: upper-casing never
// gives fewer code points than it reads, and a code point (or a malformed sequence, read as one)
// takes at most four bytes. A longer word never upper-cases to a keyword of that length.
constexpr std::size_t longest_upper_case_source(std::size_t code_points) noexcept { return 4 * code_points; }

// Appends the upper case of UTF-8 `text` to `out`; a malformed sequence becomes U+FFFD.
void append_upper_case(std::string& out, std::string_view text);
std::string upper_case(std::string_view text);

// Whether the upper case of UTF-8 `text` contains `needle`; the upper case is made and searched a
// piece at a time, so a huge text takes no copy of its size.
bool upper_case_contains(std::string_view text, std::string_view needle);

}  // namespace tessaro_types
