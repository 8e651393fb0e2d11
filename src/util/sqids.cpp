#include "util/sqids.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "error/fault.hpp"

namespace tessaro_util {

namespace {

constexpr std::size_t kSize = 62;
using Alphabet = std::array<char, kSize>;

constexpr std::string_view kDefaultAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
static_assert(kDefaultAlphabet.size() == kSize);

constexpr std::string_view kDefaultBlocklist[] = {
#include "util/sqids_blocklist.inc"
};

// The scheme's deterministic shuffle; it also reorders the alphabet between numbers of one id.
constexpr void shuffle(Alphabet& chars) {
  for (std::size_t i = 0, j = kSize - 1; j > 0; ++i, --j) {
    const std::size_t r = (i * j + static_cast<unsigned char>(chars[i]) +
                           static_cast<unsigned char>(chars[j])) %
                          kSize;
    std::swap(chars[i], chars[r]);
  }
}

constexpr Alphabet shuffled_default_alphabet() {
  Alphabet chars{};
  std::copy(kDefaultAlphabet.begin(), kDefaultAlphabet.end(), chars.begin());
  shuffle(chars);
  return chars;
}

constexpr Alphabet kAlphabet = shuffled_default_alphabet();

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// After lowering, the default alphabet is exactly the lower-case letters and the digits.
constexpr bool in_lower_alphabet(char c) { return (c >= 'a' && c <= 'z') || is_digit(c); }

// Appends `number` in base 61 over chars[1..61], most significant digit first.
void append_number(std::string& out, uint64_t number, const Alphabet& chars) {
  constexpr uint64_t kBase = kSize - 1;
  char digits[16];  // 61^11 > 2^64
  std::size_t n = 0;
  do {
    digits[n++] = chars[1 + number % kBase];
    number /= kBase;
  } while (number != 0);
  while (n > 0) out.push_back(digits[--n]);
}

std::string encode_at(std::span<const uint64_t> numbers, std::size_t increment) {
  std::size_t offset = numbers.size() % kSize;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    offset += static_cast<unsigned char>(kAlphabet[numbers[i] % kSize]) + i % kSize;
    offset %= kSize;
  }
  offset = (offset + increment) % kSize;

  // The alphabet rotated to start at the offset, then reversed; the prefix is the rotation's
  // first character, which the reversal moves to the end.
  Alphabet chars;
  for (std::size_t k = 0; k < kSize; ++k) chars[kSize - 1 - k] = kAlphabet[(offset + k) % kSize];

  std::string id;
  id.reserve(1 + numbers.size() * 12);
  id.push_back(chars[kSize - 1]);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    append_number(id, numbers[i], chars);
    if (i + 1 < numbers.size()) {
      id.push_back(chars[0]);  // the separator, never a digit of this number
      shuffle(chars);
    }
  }
  return id;
}

}  // namespace

SqidsEncoder::SqidsEncoder(std::span<const std::string_view> blocklist) {
  for (std::string_view word : blocklist) {
    if (word.size() < 3) continue;
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    if (!std::all_of(lower.begin(), lower.end(), in_lower_alphabet)) continue;
    if (lower.size() == 3) {
      exact_.push_back(std::move(lower));
    } else if (std::any_of(lower.begin(), lower.end(), is_digit)) {
      at_ends_.push_back(std::move(lower));
    } else {
      anywhere_.push_back(std::move(lower));
    }
  }
}

bool SqidsEncoder::is_blocked(std::string_view id) const {
  std::string lower(id);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  const std::string_view text = lower;
  if (text.size() == 3) return std::find(exact_.begin(), exact_.end(), text) != exact_.end();
  for (const std::string& word : at_ends_) {
    if (text.starts_with(word) || text.ends_with(word)) return true;
  }
  for (const std::string& word : anywhere_) {
    if (text.find(word) != std::string_view::npos) return true;
  }
  return false;
}

std::string SqidsEncoder::encode(std::span<const uint64_t> numbers) const {
  if (numbers.empty()) return {};
  // Increments 0..kSize, as the scheme counts its attempts (the last repeats the first offset).
  for (std::size_t increment = 0; increment <= kSize; ++increment) {
    std::string id = encode_at(numbers, increment);
    if (id.size() < 3 || !is_blocked(id)) return id;
  }
  tessaro_error::raise_fault("sqids: every offset gives a blocked id");
}

std::string sqids_encode(std::span<const uint64_t> numbers) {
  static const SqidsEncoder encoder(kDefaultBlocklist);
  return encoder.encode(numbers);
}

}  // namespace tessaro_util
