// The texts of 64-bit floats. Every printer of the system goes through these forms, so that a
// number reads the same wherever it appears. A form writes its text at a pointer (the way a writer
// of many pieces uses it, through a TextCursor); append_number and number_text give any form's text
// at the end of a string or as a string of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaro_types {

// The most characters that a form needs free at its pointer: the longest text, that of the
// smallest subnormal ("-0." and 323 zeros before its digit), and a little more that a form may
// fill beyond its text's end.
inline constexpr std::size_t kNumberTextMost = 352;

// A form: writes the text of x at w, which has kNumberTextMost characters free, and returns the
// text's end.
using NumberForm = char* (*)(char* w, double x);

// Plain form: the shortest decimal that reads back as the same value, never with an exponent,
// and without a decimal point for whole values: 1.0 -> "1", 0.5 -> "0.5", -0.0 -> "-0",
// 1e-7 -> "0.0000001", 1e23 -> "1" and twenty-three zeros. Specials: "inf", "-inf", "NaN".
char* write_plain(char* w, double x);

// Debug form: always with a decimal point or an exponent, as Python's repr(float) with the
// exponent written without "+" and leading zeros: 1.0 -> "1.0", 1e16 -> "1e16",
// 1.5e-07 -> "1.5e-7". Fixed notation for 0 and 1e-4 <= |x| < 1e16. Specials as in plain form.
char* write_debug(char* w, double x);

// MPS form: a whole finite number to one decimal place ("3.0", "-2.0", "1000000.0", "0.0",
// "-0.0", 1e23 -> "99999999999999991611392.0" as its exact value), every other number in plain
// form ("0.5", "0.00000000000000000001", "NaN", "inf", "-inf").
char* write_mps(char* w, double x);

// The form's text of x at the end of `out`, or as a string of its own.
inline void append_number(std::string& out, NumberForm form, double x) {
  char text[kNumberTextMost];
  out.append(text, static_cast<std::size_t>(form(text, x) - text));
}
inline std::string number_text(NumberForm form, double x) {
  std::string out;
  append_number(out, form, x);
  return out;
}

// The plain and the debug form, which most printers use, by name.
inline void append_plain(std::string& out, double x) { append_number(out, write_plain, x); }
inline std::string plain_text(double x) { return number_text(write_plain, x); }
inline void append_debug(std::string& out, double x) { append_number(out, write_debug, x); }
inline std::string debug_text(double x) { return number_text(write_debug, x); }

// The forms below take more than a double; they append to a string.

// Fixed notation with exactly `decimals` digits after the point, correctly rounded from the exact
// binary value (ties to even), as printf's "%.*f": (3.14159, 3) -> "3.142", (2.5, 0) -> "2",
// (-0.3, 0) -> "-0", (1e22, 0) -> "1" and twenty-two zeros. Specials as in plain form. The
// caller bounds `decimals` (the solution tables stay below 2^16).
void append_fixed_decimals(std::string& out, double x, std::size_t decimals);

// Scientific notation with `decimals` digits after the mantissa's point, rounded as above, the
// exponent without "+" and leading zeros: (123456.7, 3) -> "1.235e5", (99.96, 0) -> "1e2",
// (0.00012, 1) -> "1.2e-4". Specials as in plain form.
void append_scientific(std::string& out, double x, std::size_t decimals);

// A whole number in scientific notation with all its significant digits and no trailing zeros in
// the mantissa: 123456 -> "1.23456e5", 100000 -> "1e5", (120, negative) -> "-1.2e2", 0 -> "0e0".
void append_integer_scientific(std::string& out, std::uint64_t magnitude, bool negative);

}  // namespace tessaro_types
