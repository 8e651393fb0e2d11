// Unicode white space (the White_Space property: 25 code points, tab, line feed, carriage return,
// no-break space, the line and paragraph separators, the ideographic space, ...), as text
// parsers trim and split their lines. U+200B and U+FEFF are not white space.
#pragma once

#include <string_view>

namespace tessaro_types {

bool is_white_space(char32_t code_point) noexcept;

// `text` without its leading and trailing white space. Malformed UTF-8 is never white space.
std::string_view trim_white_space(std::string_view text) noexcept;

// `text` without its leading white space.
std::string_view trim_leading_white_space(std::string_view text) noexcept;

// The first white-space-separated word of `rest`, which loses everything up to the word's end;
// empty when only white space is left.
std::string_view next_word(std::string_view& rest) noexcept;

}  // namespace tessaro_types
