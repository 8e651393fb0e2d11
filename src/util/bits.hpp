// Bit lists held in 64-bit words, bit i in bit i % 64 of word i / 64, moved a word at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tessaro_util {

// The number of words that hold `bits` bits.
constexpr std::size_t words_for(std::size_t bits) noexcept { return (bits + 63) / 64; }

// Bit i of a word list.
inline bool word_bit(const std::uint64_t* words, std::size_t i) noexcept {
  return ((words[i / 64] >> (i % 64)) & 1u) != 0;
}

// Bits `first` to `first + count - 1` (count from 1 to 64) of a word list in the low bits of a
// word, the bits above them of no meaning; no word past the last of these bits is read.
inline std::uint64_t bits_from(const std::uint64_t* words, std::size_t first, std::size_t count) noexcept {
  const unsigned shift = first % 64;
  std::uint64_t word = words[first / 64] >> shift;
  if (shift != 0 && (first + count - 1) / 64 != first / 64) word |= words[first / 64 + 1] << (64 - shift);
  return word;
}

// The 64 bits of `bytes` (a little-endian bit field of `size` bytes) from bit `pos` on, bits past
// the field's end 0.
inline std::uint64_t bits_at(const std::uint8_t* bytes, std::size_t size, std::uint64_t pos) noexcept {
  const auto byte = static_cast<std::size_t>(pos >> 3);
  const unsigned shift = pos & 7;
  std::uint8_t chunk[9] = {};
  std::memcpy(chunk, bytes + byte, std::min<std::size_t>(9, size - byte));
  std::uint64_t word = 0;
  for (int b = 0; b < 8; ++b) word |= std::uint64_t{chunk[b]} << (8 * b);
  if (shift == 0) return word;
  return (word >> shift) | (std::uint64_t{chunk[8]} << (64 - shift));
}

// `count` bits of a little-endian bit field from bit `first` (the field holds them) as words,
// the bits past `count` in the last word 0.
inline std::vector<std::uint64_t> read_bits(std::span<const std::uint8_t> field, std::uint64_t first,
                                            std::size_t count) {
  std::vector<std::uint64_t> words(words_for(count));
  const std::size_t whole = count / 64;
  const std::size_t byte = static_cast<std::size_t>(first >> 3);
  const unsigned shift = first & 7;
  const std::uint8_t* at = field.data() + byte;
  // Whole words with a ninth byte to spare are read in place; the rest through bits_at.
  std::size_t k = 0;
  for (; k < whole && byte + 8 * k + 9 <= field.size(); ++k) {
    std::uint64_t lo = 0;
    std::memcpy(&lo, at + 8 * k, 8);
    if constexpr (std::endian::native == std::endian::big) lo = __builtin_bswap64(lo);
    words[k] = shift == 0 ? lo : (lo >> shift) | (std::uint64_t{at[8 * k + 8]} << (64 - shift));
  }
  for (; k < words.size(); ++k) words[k] = bits_at(field.data(), field.size(), first + 64 * k);
  if (count % 64 != 0) words.back() &= (std::uint64_t{1} << (count % 64)) - 1;
  return words;
}

// Appends the first `count` bits of `from` to a list of `size` bits held in `words` (its bits past
// `size` 0); the list then has size + count bits, its bits past them 0.
inline void append_bits(std::vector<std::uint64_t>& words, std::size_t size, const std::uint64_t* from,
                        std::size_t count) {
  const std::size_t total = size + count;
  words.resize(words_for(total), 0);
  if (count == 0) return;
  const unsigned shift = size % 64;
  std::uint64_t* to = words.data() + size / 64;
  const std::size_t n = words_for(count);
  if (shift == 0) {
    std::memcpy(to, from, n * sizeof(std::uint64_t));
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      to[k] |= from[k] << shift;
      if (size / 64 + k + 1 < words.size()) to[k + 1] = from[k] >> (64 - shift);
    }
  }
  if (total % 64 != 0) words.back() &= (std::uint64_t{1} << (total % 64)) - 1;
}

}  // namespace tessaro_util
