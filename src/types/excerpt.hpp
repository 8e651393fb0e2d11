// How an error message quotes the input it refuses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaro_types {

// The most characters (scalar values) of an input text that an error message quotes.
inline constexpr std::size_t kExcerptLength = 200;

// Appends `text` as an error message quotes it: whole when it has at most kExcerptLength scalar
// values, else its first kExcerptLength followed by "…" (U+2026), so that a huge line, token or
// name never makes a message (and its copies on the way to Python) of its own size. The cut never
// falls inside a UTF-8 sequence.
void append_excerpt(std::string& out, std::string_view text);

std::string excerpt(std::string_view text);

}  // namespace tessaro_types
