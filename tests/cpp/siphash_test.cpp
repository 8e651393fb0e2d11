// SipHash-1-3 against CPython 3.11's hash() of bytes under PYTHONHASHSEED=0.
#include "util/siphash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tessaro_util {
namespace {

struct Vector {
  std::string bytes;
  uint64_t hash;
};

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

const std::vector<Vector>& fixture_vectors() {
  static const std::vector<Vector> vectors = [] {
    std::vector<Vector> out;
    std::ifstream in(TESSARO_FIXTURES_DIR "/siphash13_vectors.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string hex;
      uint64_t hash = 0;
      fields >> hex >> hash;
      out.push_back({from_hex(hex), hash});
    }
    return out;
  }();
  return vectors;
}

uint64_t hash_of(std::string_view bytes) {
  SipHasher13 hasher;
  hasher.write(bytes);
  return hasher.finish();
}

TEST(SipHash13, MatchesCPythonBytesHash) {
  const auto& vectors = fixture_vectors();
  ASSERT_GE(vectors.size(), 300u);
  for (const Vector& v : vectors) {
    EXPECT_EQ(hash_of(v.bytes), v.hash) << "input of " << v.bytes.size() << " bytes";
  }
}

TEST(SipHash13, TypedWritesAreTheirBytes) {
  {  // a variable handle: the name, then 0xff
    SipHasher13 hasher;
    hasher.write("x");
    hasher.write_uint8(0xff);
    EXPECT_EQ(hasher.finish(), 8312289520117458465u);
  }
  {  // a length as 8 little-endian bytes, then the message
    SipHasher13 hasher;
    hasher.write_uint64(5);
    hasher.write("hello");
    EXPECT_EQ(hasher.finish(), 9754003402134539932u);
  }
  {  // a u64 that straddles two words
    SipHasher13 hasher;
    hasher.write_uint8(7);
    hasher.write_uint64(0x0102030405060708u);
    hasher.write_uint8(0xff);
    EXPECT_EQ(hasher.finish(), 12760237293024121719u);
  }
}

// Any split of the input into writes, and finishing in between, gives the hash of the whole.
TEST(SipHash13, SplitWritesGiveTheHashOfTheConcatenation) {
  std::mt19937_64 rng(42);
  int checked = 0;
  for (const Vector& v : fixture_vectors()) {
    const std::string_view bytes = v.bytes;
    if (bytes.size() > 1100) continue;
    for (std::size_t cut = 0; cut <= bytes.size(); cut += bytes.size() > 64 ? 7 : 1) {
      SipHasher13 hasher;
      hasher.write(bytes.substr(0, cut));
      (void)hasher.finish();
      hasher.write(bytes.substr(cut));
      ASSERT_EQ(hasher.finish(), v.hash) << bytes.size() << " bytes cut at " << cut;
    }
    SipHasher13 pieces;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t n = std::min<std::size_t>(rng() % 20, bytes.size() - at);
      pieces.write(bytes.data() + at, n);
      at += n;
    }
    EXPECT_EQ(pieces.finish(), v.hash) << bytes.size() << " bytes in random pieces";
    SipHasher13 one_by_one;
    for (char c : bytes) one_by_one.write_uint8(static_cast<uint8_t>(c));
    EXPECT_EQ(one_by_one.finish(), v.hash) << bytes.size() << " bytes one by one";
    ++checked;
  }
  EXPECT_GE(checked, 300);
}

// The one-piece function against the same oracle: every fixture, read from each alignment.
TEST(SipHash13, OnePieceMatchesCPythonBytesHash) {
  const auto& vectors = fixture_vectors();
  ASSERT_GE(vectors.size(), 300u);
  for (const Vector& v : vectors) {
    EXPECT_EQ(siphash13(0, 0, v.bytes), v.hash) << "input of " << v.bytes.size() << " bytes";
    if (v.bytes.size() > 64) continue;
    for (std::size_t shift = 1; shift < 8; ++shift) {
      const std::string moved = std::string(shift, '\xa5') + v.bytes;
      EXPECT_EQ(siphash13(0, 0, moved.data() + shift, v.bytes.size()), v.hash)
          << "input of " << v.bytes.size() << " bytes at offset " << shift;
    }
  }
}

// Under other keys, the one-piece function and the streaming hasher (checked above against the
// oracle with key (0, 0); the key enters both the same way) agree at every length up to 64 and
// beyond, the empty text included.
TEST(SipHash13, OnePieceAgreesWithTheStreamingHasherUnderAnyKey) {
  std::mt19937_64 rng(1303);
  std::string bytes(300, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  for (int round = 0; round < 50; ++round) {
    const uint64_t k0 = rng(), k1 = rng();
    for (std::size_t size = 0; size <= bytes.size(); size += size < 70 ? 1 : 37) {
      const std::size_t at = rng() % (bytes.size() - size + 1);
      SipHasher13 hasher(k0, k1);
      hasher.write(bytes.data() + at, size);
      ASSERT_EQ(siphash13(k0, k1, bytes.data() + at, size), hasher.finish()) << size << " bytes, round " << round;
    }
  }
  // The key matters: one text under two keys.
  EXPECT_NE(siphash13(1, 2, "x1"), siphash13(0, 0, "x1"));
}

}  // namespace
}  // namespace tessaro_util
