// Decimal number texts read as 64-bit floats, as the model readers take them.
#pragma once

#include <optional>
#include <string_view>

namespace tessaro_types {

// The correctly rounded value of a decimal text in the standard syntax: an optional sign, digits
// with an optional decimal point and at least one digit, an optional exponent ("e" or "E", an
// optional sign, digits); or, after the optional sign, "inf", "infinity" or "nan" in any letter
// case. Nothing else: no white space, no hexadecimal, no "_", no "nan(...)". Values beyond the
// range give infinity or zero of their sign, "-0" gives -0.0. Empty when the text is not one.
std::optional<double> parse_float(std::string_view text) noexcept;

}  // namespace tessaro_types
