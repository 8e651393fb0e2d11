// The Unicode numeric characters: the general categories Nd, Nl and No (digits of every script,
// letter-like numerals such as U+2160, and others such as the superscripts U+00B2 and U+00B9).
#pragma once

namespace tessaro_types {

bool is_numeric(char32_t code_point) noexcept;

}  // namespace tessaro_types
