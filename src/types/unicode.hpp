// The few Unicode facts the library needs, without locale-dependent C calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro_types {

// Whether `code_point` has the Unicode Alphabetic property.
bool is_alphabetic(char32_t code_point) noexcept;

// The first scalar value of UTF-8 `text` and the number of bytes it takes; a malformed sequence
// gives U+FFFD and the bytes up to the next possible start. Empty text gives 0 bytes.
char32_t first_code_point(std::string_view text, std::size_t& length) noexcept;

// The number of scalar values in UTF-8 `text`, read as `first_code_point` reads them (a malformed
// sequence counts as one).
std::size_t code_point_count(std::string_view text) noexcept;

// The first `count` scalar values of `text`, or all of it when it has fewer; never cuts a sequence.
std::string_view code_point_prefix(std::string_view text, std::size_t count) noexcept;

// The lower case of UTF-8 `text` as Python's `str.lower()` makes it: each scalar value by its
// simple lower-case mapping, except U+0130 (which becomes "i" and U+0307) and U+03A3, which becomes
// the final sigma U+03C2 where a cased letter precedes it and none follows it (case-ignorable
// characters between them skipped), U+03C3 elsewhere. A malformed sequence becomes U+FFFD.
std::string to_lower(std::string_view text);

// The terminal columns of UTF-8 `text`: the sum of the widths of its scalar values as utf8proc's
// width table gives them (East Asian wide and emoji-presentation characters 2, combining marks,
// variation selectors and control characters 0, the rest 1), each value on its own: no sequence
// widens or narrows its parts. A malformed sequence counts as U+FFFD.
std::size_t display_width(std::string_view text) noexcept;

// Where well-formed UTF-8 stops: the index after the last whole scalar value, and the length of
// the maximal subpart of an ill-formed sequence that starts there (1 to 3 bytes: the lead and the
// continuation bytes that could still have begun a valid sequence), or no length when the text
// ends inside a sequence that more bytes could have completed. Python's UTF-8 decoder reports the
// same span (`start`, `end`), the last case as "unexpected end of data".
struct Utf8Error {
  std::size_t valid_up_to;
  std::optional<std::size_t> error_len;
};

// The first place where `text` is not well-formed UTF-8 (overlong forms, surrogates, values above
// U+10FFFF), or nothing when it is.
std::optional<Utf8Error> utf8_error(std::string_view text) noexcept;

// Whether `text` is well-formed UTF-8.
inline bool is_utf8(std::string_view text) noexcept { return !utf8_error(text); }

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace tessaro_types
