// The texts of 64-bit floats. Every printer of the system goes through these two forms, so that a
// number reads the same wherever it appears.
#pragma once

#include <string>

namespace tessaro_types {

// Plain form: the shortest decimal that reads back as the same value, never with an exponent,
// and without a decimal point for whole values: 1.0 -> "1", 0.5 -> "0.5", -0.0 -> "-0",
// 1e-7 -> "0.0000001", 1e23 -> "1" and twenty-three zeros. Specials: "inf", "-inf", "NaN".
void append_plain(std::string& out, double x);
std::string plain_text(double x);

// Debug form: always with a decimal point or an exponent, as Python's repr(float) with the
// exponent written without "+" and leading zeros: 1.0 -> "1.0", 1e16 -> "1e16",
// 1.5e-07 -> "1.5e-7". Fixed notation for 0 and 1e-4 <= |x| < 1e16. Specials as in plain form.
void append_debug(std::string& out, double x);
std::string debug_text(double x);

}  // namespace tessaro_types
