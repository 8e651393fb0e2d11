// SipHash-1-3: one compression round per 8-byte word, three finalization rounds, 64-bit result.
//
// Hashes variable handles and the model hash. Streaming: bytes are buffered up to a word, so any
// split of the input into writes gives the hash of the concatenation. Nothing is allocated.
// `siphash13` is the same function of one piece of text at once, for the tables keyed by text:
// its words are read straight from the text and its last bytes in two overlapping loads, where
// the hasher goes through its buffer a byte at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessaro_util {

namespace siphash_detail {

// Four hashes' state words side by side (GCC's and Clang's vector extension), so that the row
// hasher runs the one round below over four rows at once, as wide as the caller's target allows.
using Lanes4 = uint64_t __attribute__((vector_size(32)));

// x rotated left by N bits in place: one word, or each of four.
template <int N>
inline void rotate(uint64_t& x) noexcept {
  x = std::rotl(x, N);
}

template <int N>
inline void rotate(Lanes4& x) noexcept {
  using Halves = uint32_t __attribute__((vector_size(32)));
  using Bytes = uint8_t __attribute__((vector_size(32)));
  // Rotations by whole halves or bytes are shuffles within each word: one instruction where
  // shifts take three.
  if constexpr (N == 32) {
    const auto h = __builtin_bit_cast(Halves, x);
    x = __builtin_bit_cast(Lanes4, __builtin_shufflevector(h, h, 1, 0, 3, 2, 5, 4, 7, 6));
  } else if constexpr (N == 16 && std::endian::native == std::endian::little) {
    const auto b = __builtin_bit_cast(Bytes, x);
    x = __builtin_bit_cast(Lanes4, __builtin_shufflevector(b, b, 6, 7, 0, 1, 2, 3, 4, 5, 14, 15, 8, 9, 10, 11, 12, 13,  //
                                                           22, 23, 16, 17, 18, 19, 20, 21, 30, 31, 24, 25, 26, 27, 28, 29));
  } else {
    x = (x << N) | (x >> (64 - N));
  }
}

// SipHash's round on the state words v0..v3: of one hash (uint64_t) or of four (Lanes4).
template <class Lane>
inline void round(Lane& v0, Lane& v1, Lane& v2, Lane& v3) noexcept {
  v0 += v1;
  rotate<13>(v1);
  v1 ^= v0;
  rotate<32>(v0);
  v2 += v3;
  rotate<16>(v3);
  v3 ^= v2;
  v0 += v3;
  rotate<21>(v3);
  v3 ^= v0;
  v2 += v1;
  rotate<17>(v1);
  v1 ^= v2;
  rotate<32>(v2);
}

// One 8-byte word taken into the state: SipHash-1-3's one compression round.
template <class Lane>
inline void compress(Lane& v0, Lane& v1, Lane& v2, Lane& v3, const Lane& word) noexcept {
  v3 ^= word;
  round(v0, v1, v2, v3);
  v0 ^= word;
}

// The state under the key (k0, k1) before any byte.
struct State {
  uint64_t v0, v1, v2, v3;
};

constexpr State initial_state(uint64_t k0, uint64_t k1) noexcept {
  return {k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
}

constexpr uint64_t byteswap(uint64_t x) noexcept {
  x = ((x & 0x00ff00ff00ff00ffULL) << 8) | ((x >> 8) & 0x00ff00ff00ff00ffULL);
  x = ((x & 0x0000ffff0000ffffULL) << 16) | ((x >> 16) & 0x0000ffff0000ffffULL);
  return (x << 32) | (x >> 32);
}

inline uint64_t load_le64(const unsigned char* bytes) noexcept {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = byteswap(word);
  return word;
}

inline uint64_t load_le32(const unsigned char* bytes) noexcept {
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  if constexpr (std::endian::native == std::endian::big) word = static_cast<uint32_t>(byteswap(word) >> 32);
  return word;
}

// The 0 to 7 bytes at `bytes` as a little-endian number, read without a loop: from 4 bytes on,
// the first four and the last four (which overlap, and agree where they do); below, the first,
// middle and last byte (the same byte more than once for 1 and 2).
inline uint64_t load_tail(const unsigned char* bytes, std::size_t size) noexcept {
  if (size >= 4) return load_le32(bytes) | (load_le32(bytes + size - 4) << (8 * (size - 4)));
  if (size == 0) return 0;
  return uint64_t{bytes[0]} | (uint64_t{bytes[size / 2]} << (8 * (size / 2))) |
         (uint64_t{bytes[size - 1]} << (8 * (size - 1)));
}

// The hash of states v0..v3 once the last word `last` (the length's low byte on top of the bytes
// past the last whole word) goes in.
inline uint64_t finish(uint64_t v0, uint64_t v1, uint64_t v2, uint64_t v3, uint64_t last) noexcept {
  compress(v0, v1, v2, v3, last);
  v2 ^= 0xff;
  round(v0, v1, v2, v3);
  round(v0, v1, v2, v3);
  round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace siphash_detail

// SipHash-1-3 of `size` bytes at `data` under the key (k0, k1): the value a SipHasher13(k0, k1)
// gives after one write of those bytes.
inline uint64_t siphash13(uint64_t k0, uint64_t k1, const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const unsigned char*>(data);
  auto [v0, v1, v2, v3] = siphash_detail::initial_state(k0, k1);
  const unsigned char* const words_end = bytes + (size & ~std::size_t{7});
  for (; bytes != words_end; bytes += 8) siphash_detail::compress(v0, v1, v2, v3, siphash_detail::load_le64(bytes));
  return siphash_detail::finish(v0, v1, v2, v3, (uint64_t{size & 0xff} << 56) | siphash_detail::load_tail(bytes, size & 7));
}

inline uint64_t siphash13(uint64_t k0, uint64_t k1, std::string_view text) noexcept {
  return siphash13(k0, k1, text.data(), text.size());
}

class SipHasher13 {
 public:
  explicit SipHasher13(uint64_t k0 = 0, uint64_t k1 = 0) noexcept : state_(siphash_detail::initial_state(k0, k1)) {}

  void write(const void* data, std::size_t size) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    length_ += size;
    if (tail_size_ != 0) {
      while (size != 0 && tail_size_ < 8) {
        tail_ |= uint64_t{*bytes++} << (8 * tail_size_++);
        --size;
      }
      if (tail_size_ < 8) return;
      compress(tail_);
      tail_ = 0;
      tail_size_ = 0;
    }
    for (; size >= 8; bytes += 8, size -= 8) compress(load_le64(bytes));
    for (std::size_t i = 0; i < size; ++i) tail_ |= uint64_t{bytes[i]} << (8 * i);
    tail_size_ = size;
  }

  void write(std::string_view text) noexcept { write(text.data(), text.size()); }

  void write_uint8(uint8_t value) noexcept { write(&value, 1); }

  // Eight bytes, little-endian. After whole words only (the row hashes write nothing else), the
  // word is compressed as it stands, without going through the buffer.
  void write_uint64(uint64_t value) noexcept {
    if (tail_size_ == 0) {
      length_ += 8;
      compress(value);
      return;
    }
    if constexpr (std::endian::native == std::endian::big) value = byteswap(value);
    write(&value, 8);
  }

  // The hash of everything written so far; the hasher itself is left unchanged.
  uint64_t finish() const noexcept {
    return siphash_detail::finish(state_.v0, state_.v1, state_.v2, state_.v3, (uint64_t{length_ & 0xff} << 56) | tail_);
  }

 private:
  void compress(uint64_t word) noexcept { siphash_detail::compress(state_.v0, state_.v1, state_.v2, state_.v3, word); }

  static constexpr uint64_t byteswap(uint64_t x) noexcept { return siphash_detail::byteswap(x); }

  static uint64_t load_le64(const unsigned char* bytes) noexcept { return siphash_detail::load_le64(bytes); }

  siphash_detail::State state_;
  uint64_t tail_ = 0;          // the bytes of an unfinished word, first byte lowest
  std::size_t tail_size_ = 0;  // 0..7 between writes
  uint64_t length_ = 0;        // only its low byte enters the hash
};

}  // namespace tessaro_util
