/*
 * Reads a decimal text in two passes: a scan checks the syntax and tracks the magnitude, then
 * std::from_chars computes the value. The sign is taken off first and multiplied back at the end.
 */
#include "types/number_parse.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace tessaro_types {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) noexcept {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only `text` is lowered, so `lower_word` must already be in lower case.
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower_word[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<double> parse_float(std::string_view text) noexcept {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(text, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);

  // The decimal order of the first non-zero digit (as in d.ddd x 10^order) decides, for a value
  // beyond the range, between infinity and zero.
  std::size_t i = 0;
  const std::size_t n = text.size();
  std::int64_t order = 0;
  bool any_digit = false;
  bool nonzero = false;
  for (; i < n && is_digit(text[i]); ++i) {
    any_digit = true;
    if (nonzero) {
      // Each integral digit after the first non-zero one raises the order: 0123 gives 2.
      ++order;
    } else if (text[i] != '0') {
      nonzero = true;
    }
  }
  if (i < n && text[i] == '.') {
    for (++i; i < n && is_digit(text[i]); ++i) {
      any_digit = true;
      if (!nonzero) {
        // The first non-zero digit is counted too: 0.05 goes to -1, then to -2.
        --order;
        nonzero = text[i] != '0';
      }
    }
  }
  // Refuses an empty text, a lone sign, "." and "e5".
  if (!any_digit) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    if (i == n || !is_digit(text[i])) return std::nullopt;
    constexpr std::int64_t kCap = 1'000'000'000'000'000;  // far beyond any finite double's order
    // Capping at every step keeps the product within 64 bits, however many digits follow.
    for (; i < n && is_digit(text[i]); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), kCap);
    if (exponent_negative) exponent = -exponent;
  }
  if (i != n) return std::nullopt;

  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + n, value);
  if (error == std::errc::result_out_of_range) {
    // The error alone does not tell overflow from underflow: 0.001e400 has order -3 + 400 = 397
    // and gives infinity, 1e-400 gives zero.
    value = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != text.data() + n) {
    return std::nullopt;
  }
  // Multiplying by -1.0 turns 0.0 into -0.0, so "-0" and negative underflow keep their sign.
  return sign * value;
}

}  // namespace tessaro_types
