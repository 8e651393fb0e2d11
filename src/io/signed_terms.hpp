// Sums of terms as texts show them: every term after the first is joined by its sign, taken from
// its coefficient, and followed by the coefficient's magnitude ("3 x + 2 y - 0.5 z").
#pragma once

#include <cmath>
#include <string>

namespace tessaro_io {

// Whether the coefficient's number text carries a minus sign: -0.0 and -inf do, a NaN never.
inline bool written_negative(double coefficient) noexcept {
  return std::signbit(coefficient) && !std::isnan(coefficient);
}

// The plain number text of the coefficient without its sign ("3", "0.5", "inf", "NaN").
void append_magnitude(std::string& out, double coefficient);

// " + " or " - " by the coefficient's sign.
inline void append_sign(std::string& out, double coefficient) {
  out += written_negative(coefficient) ? " - " : " + ";
}

// The sign of a term after another, then the magnitude: " + 3", " - 0.5".
inline void append_signed(std::string& out, double coefficient) {
  append_sign(out, coefficient);
  append_magnitude(out, coefficient);
}

}  // namespace tessaro_io
