/*
 * Generates ChaCha output in batches of four blocks, one block per vector lane. A generator starts
 * from a 32-byte key, either expanded from a 64-bit seed, which gives the same key every time, or
 * read from the system. `refill` then computes a batch from the key and the block counter, stores
 * it in the buffer and moves the counter on.
 */
#include "util/random/chacha12_rng.hpp"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "error/error.hpp"

namespace tessaro_util::random {

namespace {

// One 32-bit state word of four blocks at once; GCC and Clang map it to the target's vector
// registers, and on a target without them to four scalar operations.
typedef std::uint32_t Lanes __attribute__((vector_size(16)));

constexpr std::uint32_t kConstants[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
// A double round is one pass over columns and one over diagonals, so six make twelve rounds.
constexpr int kDoubleRounds = 6;

template <int N>
inline Lanes rotl(Lanes x) noexcept {
  return (x << N) | (x >> (32 - N));
}

inline void quarter_round(Lanes& a, Lanes& b, Lanes& c, Lanes& d) noexcept {
  a += b;
  d = rotl<16>(d ^ a);
  c += d;
  b = rotl<12>(b ^ c);
  a += b;
  d = rotl<8>(d ^ a);
  c += d;
  b = rotl<7>(b ^ c);
}

std::uint32_t load_le32(const std::uint8_t* p) noexcept {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

}  // namespace

ChaCha12Rng::ChaCha12Rng(const Key& key) noexcept {
  for (std::size_t i = 0; i < key_.size(); ++i) key_[i] = load_le32(key.data() + 4 * i);
}

ChaCha12Rng::Key ChaCha12Rng::expand_seed(std::uint64_t seed) noexcept {
  Key key{};
  std::uint64_t state = seed;
  for (std::size_t i = 0; i < key.size(); i += 4) {
    state = state * 0x5851f42d4c957f2dULL + 0xa17654e46fbe17f3ULL;
    const auto x = static_cast<std::uint32_t>((state >> 45) ^ (state >> 27));
    // The top five bits of the state give a rotation from 0 to 31.
    const std::uint32_t word = std::rotr(x, static_cast<int>(state >> 59));
    for (std::size_t b = 0; b < 4; ++b) key[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
  }
  return key;
}

ChaCha12Rng ChaCha12Rng::from_os_entropy() {
  Key key{};
  std::size_t filled = 0;
  while (filled < key.size()) {
    // A call may deliver fewer bytes than asked, so the loop goes on from `filled` until the key
    // is full.
    const ssize_t got = getrandom(key.data() + filled, key.size() - filled, 0);
    if (got < 0) {
      const int errnum = errno;
      if (errnum == EINTR) continue;
      throw tessaro_error::TessaroError(tessaro_error::ErrorKind::RandomSampling,
                                        tessaro_error::os_error_text(errnum));
    }
    filled += static_cast<std::size_t>(got);
  }
  return ChaCha12Rng(key);
}

void ChaCha12Rng::refill() noexcept {
  Lanes input[16];
  for (int w = 0; w < 4; ++w) input[w] = Lanes{} + kConstants[w];
  for (int w = 0; w < 8; ++w) input[4 + w] = Lanes{} + key_[w];
  for (std::size_t lane = 0; lane < kBlocks; ++lane) {
    // Each lane gets its own block number, split into a low and a high word; it is all that tells
    // the lanes apart.
    const std::uint64_t counter = counter_ + lane;
    input[12][lane] = static_cast<std::uint32_t>(counter);
    input[13][lane] = static_cast<std::uint32_t>(counter >> 32);
  }
  input[14] = Lanes{};
  input[15] = Lanes{};

  Lanes x[16];
  std::memcpy(x, input, sizeof x);
  for (int i = 0; i < kDoubleRounds; ++i) {
    quarter_round(x[0], x[4], x[8], x[12]);
    quarter_round(x[1], x[5], x[9], x[13]);
    quarter_round(x[2], x[6], x[10], x[14]);
    quarter_round(x[3], x[7], x[11], x[15]);
    quarter_round(x[0], x[5], x[10], x[15]);
    quarter_round(x[1], x[6], x[11], x[12]);
    quarter_round(x[2], x[7], x[8], x[13]);
    quarter_round(x[3], x[4], x[9], x[14]);
  }
  for (std::size_t w = 0; w < 16; ++w) {
    // Adding the input back keeps the rounds from being run backwards to the key.
    const Lanes out = x[w] + input[w];
    // Lanes are transposed into consecutive blocks: word 5 of lane 2 lands at index 37.
    for (std::size_t lane = 0; lane < kBlocks; ++lane) buffer_[16 * lane + w] = out[lane];
  }
  // Steps past the blocks just made, so the next batch does not repeat them.
  counter_ += kBlocks;
  index_ = 0;
}

}  // namespace tessaro_util::random
