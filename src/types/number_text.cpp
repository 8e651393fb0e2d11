#include "types/number_text.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessaro_types {
namespace {

// The shortest round-trip digits of a finite double: |x| = 0.d1d2...dn * 10^point. The digits
// array has room beyond the 20 digits, so that they can be moved in blocks of a fixed size.
struct Shortest {
  char digits[40];  // 17 for a double, 20 for a 64-bit integer
  int count;
  int point;
  bool negative;
};
constexpr std::size_t kDigitBlock = 20;

// The powers of ten that doubles hold exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr std::uint64_t kPowersOfTen[] = {1,
                                          10,
                                          100,
                                          1000,
                                          10000,
                                          100000,
                                          1000000,
                                          10000000,
                                          100000000,
                                          1000000000,
                                          10000000000,
                                          100000000000,
                                          1000000000000,
                                          10000000000000,
                                          100000000000000,
                                          1000000000000000,
                                          10000000000000000,
                                          100000000000000000,
                                          1000000000000000000,
                                          10000000000000000000u};

// The number of decimal digits of n (1 for 0).
int digit_count(std::uint64_t n) {
  if (n == 0) return 1;
  // bit_width * log10(2), a little low, then one more where n reaches the next power.
  const int estimate = (std::bit_width(n) * 1233) >> 12;
  return estimate + (n >= kPowersOfTen[estimate]);
}

// The decimal digits of n, `count` of them (digit_count(n)), written at w, two at a time.
void write_digits(char* w, std::uint64_t n, int count) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* d = w + count;
  while (n >= 100) {
    d -= 2;
    std::memcpy(d, kPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (n >= 10) {
    std::memcpy(d - 2, kPairs + 2 * n, 2);
  } else {
    d[-1] = static_cast<char>('0' + n);
  }
}

// The nearest integer (ties to even) of y >= 0, by the addition's own rounding: below 2^52 the
// sum's last place is 1; from there on y is an integer.
double round_to_integer(double y) { return y < 0x1p52 ? (y + 0x1p52) - 0x1p52 : y; }

// Divides out `Power` (10^Count) when it divides `whole`; a constant divisor, which the compiler
// turns into a multiplication.
template <std::uint64_t Power, int Count>
void strip_zeros(std::uint64_t& whole, int& zeros) {
  if (whole % Power == 0) {
    whole /= Power;
    zeros += Count;
  }
}

// The digits of a value m * 10^-k with m below 10^15 (k from 0 to 22), the form of most values a
// program or a file writes: then m without its trailing zeros are the shortest round-trip digits,
// since no two decimals of at most 15 significant digits read as the same double (DBL_DIG), and
// m / 10^k, both exact, is the double that m * 10^-k reads as. False when x is not such a value
// (or its 15 digits were estimated a place too high), which leaves it to the general search.
bool short_decimal(double x, Shortest& s) {
  const double magnitude = std::fabs(x);
  if (!(magnitude >= 1e-8 && magnitude < 1e15)) return false;
  // floor(log2(magnitude)) from the exponent bits (magnitude is normal), then floor(log10), or
  // one less: 78913 / 2^18 is log10(2) a little low.
  const int binary_exponent = static_cast<int>(std::bit_cast<std::uint64_t>(magnitude) >> 52) - 1023;
  const int decimal_exponent = (binary_exponent * 78913) >> 18;
  int k = std::min(14 - decimal_exponent, 22);
  double m = round_to_integer(magnitude * kExactPowers[k]);
  if (m >= 1e15) {
    if (k == 0) return false;
    m = round_to_integer(magnitude * kExactPowers[--k]);
  }
  if (m >= 1e15 || m / kExactPowers[k] != magnitude) return false;
  auto whole = static_cast<std::uint64_t>(m);
  int zeros = 0;
  strip_zeros<100000000, 8>(whole, zeros);
  strip_zeros<10000, 4>(whole, zeros);
  strip_zeros<100, 2>(whole, zeros);
  strip_zeros<10, 1>(whole, zeros);
  s.count = digit_count(whole);
  write_digits(s.digits, whole, s.count);
  s.point = s.count + zeros - k;
  s.negative = std::signbit(x);
  return true;
}

// std::to_chars picks the shortest round-trip digits (the ones nearest the value when several are
// as short); only its scientific form keeps them apart from the layout, since its fixed form
// without a precision prints the exact binary value of large numbers (1e23 -> 99999999999999991611392).
Shortest shortest(double x) {
  Shortest s;
  if (short_decimal(x, s)) return s;
  char text[32];  // the longest is "-d.ddddddddddddddde-308", 24 characters
  const char* const end = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific).ptr;
  // "[-]d[.ddd]e(+|-)dd[d]": the exponent has two or three digits.
  const char* const e = end[-4] == 'e' ? end - 4 : end - 5;
  s.negative = text[0] == '-';
  const char* const lead = text + s.negative;
  s.digits[0] = *lead;
  s.count = 1;
  if (lead + 1 != e) {  // a point and more digits follow the leading one
    const int more = static_cast<int>(e - (lead + 2));
    std::memcpy(s.digits + 1, lead + 2, more);
    s.count += more;
  }
  int exponent = (e[2] - '0') * 10 + (e[3] - '0');
  if (e + 5 == end) exponent = exponent * 10 + (e[4] - '0');
  s.point = (e[1] == '-' ? -exponent : exponent) + 1;
  return s;
}

// Extends `out` by n characters and returns where they start, so each text is written in place.
char* grow(std::string& out, std::size_t n) {
  const std::size_t old = out.size();
  out.resize(old + n);
  return out.data() + old;
}

// Each writer below writes its text at w, where kNumberTextMost characters are free, and returns
// its end; what it writes beyond the end is not part of the text.

char* write_special(char* w, double x) {
  if (std::isnan(x)) return static_cast<char*>(std::memcpy(w, "NaN", 3)) + 3;
  if (std::signbit(x)) return static_cast<char*>(std::memcpy(w, "-inf", 4)) + 4;
  return static_cast<char*>(std::memcpy(w, "inf", 3)) + 3;
}

// Fixed notation; whole values end in ".0" when `whole_suffix` is set and have no point otherwise.
// The digits move as one block of kDigitBlock characters: the longest text, the smallest
// subnormal's "-0." and 323 zeros, leaves room for it.
char* write_fixed(char* w, const Shortest& s, bool whole_suffix) {
  const int n = s.count;
  const int point = s.point;
  if (s.negative) *w++ = '-';
  if (point <= 0) {
    *w++ = '0';
    *w++ = '.';
    std::memset(w, '0', -point);
    std::memcpy(w - point, s.digits, kDigitBlock);
    return w - point + n;
  }
  std::memcpy(w, s.digits, kDigitBlock);
  if (point >= n) {
    std::memset(w + n, '0', point - n);
    if (!whole_suffix) return w + point;
    std::memcpy(w + point, ".0", 2);
    return w + point + 2;
  }
  w[point] = '.';
  std::memcpy(w + point + 1, s.digits + point, kDigitBlock);
  return w + n + 1;
}

// The characters of "e[-]x" for `exponent`, with the exponent's own digits only.
std::size_t exponent_length(int exponent) {
  const unsigned magnitude = exponent < 0 ? -exponent : exponent;
  std::size_t digits = 1;
  for (unsigned rest = magnitude; rest >= 10; rest /= 10) ++digits;
  return 1 + (exponent < 0) + digits;
}

// Writes "e[-]x" (exponent_length(exponent) characters) at w.
void write_exponent(char* w, int exponent) {
  const std::size_t length = exponent_length(exponent);
  *w++ = 'e';
  if (exponent < 0) *w++ = '-';
  unsigned rest = exponent < 0 ? -exponent : exponent;
  for (std::size_t i = length - 1 - (exponent < 0); i-- > 0; rest /= 10) w[i] = static_cast<char>('0' + rest % 10);
}

// d[.ddd]e[-]x
char* write_exponent_form(char* w, const Shortest& s) {
  const int n = s.count;
  const int exponent = s.point - 1;
  if (s.negative) *w++ = '-';
  *w++ = s.digits[0];
  if (n > 1) {
    *w++ = '.';
    std::memcpy(w, s.digits + 1, n - 1);
    w += n - 1;
  }
  write_exponent(w, exponent);
  return w + exponent_length(exponent);
}

// Whole numbers below 2^53 are their own shortest digits (every other decimal that close is
// another integer, which is a double of its own), so they skip the digit search. Integer
// coefficients are common enough in models for this to pay. nullptr when x is not such a number.
char* write_whole(char* w, double x, bool whole_suffix) {
  const double magnitude = std::fabs(x);
  if (!(magnitude < 0x1p53)) return nullptr;
  const auto whole = static_cast<std::uint64_t>(magnitude);
  if (static_cast<double>(whole) != magnitude) return nullptr;
  if (std::signbit(x)) *w++ = '-';
  const int n = digit_count(whole);
  write_digits(w, whole, n);
  w += n;
  if (!whole_suffix) return w;
  std::memcpy(w, ".0", 2);
  return w + 2;
}

}  // namespace

char* write_plain(char* w, double x) {
  if (!std::isfinite(x)) return write_special(w, x);
  if (char* const end = write_whole(w, x, false)) return end;
  return write_fixed(w, shortest(x), false);
}

char* write_debug(char* w, double x) {
  if (!std::isfinite(x)) return write_special(w, x);
  if (char* const end = write_whole(w, x, true)) return end;
  const Shortest s = shortest(x);
  // Python's repr switches to the exponent form below 1e-4 and from 1e16 on; zero stays fixed.
  return s.point > -4 && s.point <= 16 ? write_fixed(w, s, true) : write_exponent_form(w, s);
}

void append_fixed_decimals(std::string& out, double x, std::size_t decimals) {
  if (!std::isfinite(x)) return append_number(out, write_special, x);
  // At most 309 integral digits, a sign and a point.
  const std::size_t room = 311 + decimals;
  char* w = grow(out, room);
  const char* const end = std::to_chars(w, w + room, x, std::chars_format::fixed, static_cast<int>(decimals)).ptr;
  out.resize(out.size() - room + static_cast<std::size_t>(end - w));
}

char* write_mps(char* w, double x) {
  if (!std::isfinite(x)) return write_special(w, x);
  if (char* const end = write_whole(w, x, true)) return end;
  // From 2^53 on every double is whole (at most 309 digits, a sign, ".0"); below, write_whole
  // took the whole ones.
  if (std::fabs(x) >= 0x1p53) return std::to_chars(w, w + kNumberTextMost, x, std::chars_format::fixed, 1).ptr;
  return write_fixed(w, shortest(x), false);
}

void append_scientific(std::string& out, double x, std::size_t decimals) {
  if (!std::isfinite(x)) return append_number(out, write_special, x);
  // "-d.<decimals>e+ddd"
  const std::size_t room = 8 + decimals;
  char* w = grow(out, room);
  const char* const end =
      std::to_chars(w, w + room, x, std::chars_format::scientific, static_cast<int>(decimals)).ptr;
  char* e = w + (end - w) - 1;
  while (*e != 'e') --e;
  int exponent = 0;
  for (const char* d = e + 2; d != end; ++d) exponent = exponent * 10 + (*d - '0');
  if (e[1] == '-') exponent = -exponent;
  write_exponent(e, exponent);
  out.resize(out.size() - room + static_cast<std::size_t>(e - w) + exponent_length(exponent));
}

void append_integer_scientific(std::string& out, std::uint64_t magnitude, bool negative) {
  char text[20];
  const char* const end = std::to_chars(text, text + sizeof text, magnitude).ptr;
  Shortest s;
  s.negative = negative;
  s.point = static_cast<int>(end - text);
  s.count = s.point;
  while (s.count > 1 && text[s.count - 1] == '0') --s.count;
  std::memcpy(s.digits, text, s.count);
  char written[32];  // "-d.dddddddddddddddddddde19"
  out.append(written, static_cast<std::size_t>(write_exponent_form(written, s) - written));
}

}  // namespace tessaro_types
