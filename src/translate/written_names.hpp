// The names the LP and MPS writers put into their text, and the refusals the two share.
#pragma once

#include <cmath>
#include <string_view>

#include "error/error.hpp"

namespace tessaro_translate {

// The Translation error "cannot write the {what} '{name}' to an {format} file" ("constraint name",
// "LP"), the name cut to its excerpt, followed by ": {reason}" when a reason is given.
tessaro_error::TessaroError unwritable_name(std::string_view what, std::string_view name, std::string_view format,
                                            std::string_view reason = {});

// Refuses a model name that holds a line break ("\n", or "\r", which a reader may take for one):
// the text after it would stand on a line of its own and be read as part of the file.
void check_model_name(std::string_view name, std::string_view format);

// The Translation error "cannot write the non-finite coefficient {value} to an {format} file".
[[noreturn]] void refuse_non_finite(double value, std::string_view format);

// Refuses a coefficient that is inf or NaN, or that the writer's doubling made so.
inline void check_finite_coefficient(double value, std::string_view format) {
  if (!std::isfinite(value)) refuse_non_finite(value, format);
}

// Whether `name` is one word: not empty, and without white space that would split it (any of
// Unicode's, as the readers split their lines at it).
bool is_one_word(std::string_view name) noexcept;

}  // namespace tessaro_translate
