// The random generator of the random solutions: ChaCha with 12 rounds, read as one stream of
// 32-bit words.
//
// State: the four constants, the 32-byte key as eight little-endian words, a 64-bit block counter
// in words 12-13 (starting at 0) and a zero 64-bit nonce in words 14-15. Blocks follow in counter
// order; a 64-bit draw is the next word as its low half and the one after as its high half, also
// across block boundaries. Seeded draws must be reproducible forever, so the keystream, the seed
// expansion and the draw order are fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaro_util::random {

class ChaCha12Rng {
 public:
  using Key = std::array<std::uint8_t, 32>;

  explicit ChaCha12Rng(const Key& key) noexcept;

  // The key of a seed: eight words of a PCG-style sequence over the seed, little-endian.
  static Key expand_seed(std::uint64_t seed) noexcept;
  static ChaCha12Rng from_seed(std::uint64_t seed) noexcept { return ChaCha12Rng(expand_seed(seed)); }
  // Keyed with 32 bytes of the operating system's entropy; RandomSampling with the system's
  // message when the entropy source fails.
  static ChaCha12Rng from_os_entropy();

  std::uint32_t next_uint32() noexcept {
    if (index_ == kBufferWords) refill();
    return buffer_[index_++];
  }
  std::uint64_t next_uint64() noexcept {
    const std::uint64_t low = next_uint32();
    return low | std::uint64_t{next_uint32()} << 32;
  }

 private:
  // Blocks are computed four at a time, side by side in vector lanes.
  static constexpr std::size_t kBlocks = 4;
  static constexpr std::size_t kBufferWords = 16 * kBlocks;

  void refill() noexcept;

  std::array<std::uint32_t, 8> key_{};
  std::uint64_t counter_ = 0;  // the counter of the next block to compute
  std::size_t index_ = kBufferWords;
  std::array<std::uint32_t, kBufferWords> buffer_{};
};

}  // namespace tessaro_util::random
