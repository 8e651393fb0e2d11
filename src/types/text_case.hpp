// Full Unicode upper-casing (the unconditional mappings of SpecialCasing.txt included), as text
// parsers compare keywords: "ſubject to" upper-cases to "SUBJECT TO", "ﬆ" to "ST", "ı" to "I",
// "ß" to "SS". No language-dependent rules.
#pragma once

#include <string>
#include <string_view>

namespace tessaro_types {

// Appends the upper case of UTF-8 `text` to `out`; a malformed sequence becomes U+FFFD.
void append_upper_case(std::string& out, std::string_view text);
std::string upper_case(std::string_view text);

}  // namespace tessaro_types
