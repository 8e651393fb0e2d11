// The name numbering of the readers, and the keyed text hash of every table keyed by text.
#include "core/name_numbering.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "util/siphash.hpp"
#include "core/table_hash.hpp"

namespace tessaro_core {
namespace {

using tessaro_util::siphash13;
using tessaro_util::SipHasher13;

// The table hash is SipHash-1-3 under the process key, that key the same at every call and not
// the zero key.
TEST(StringHash, IsSipHash13UnderTheProcessKey) {
  const HashKey& key = process_hash_key();
  EXPECT_EQ(&key, &process_hash_key());
  EXPECT_FALSE(key.k0 == 0 && key.k1 == 0);
  for (const std::string text : {"", "x", "x0", "x12345", "a_rather_longer_name_of_thirty_bytes", "\xff\xfe"}) {
    SipHasher13 hasher(key.k0, key.k1);
    hasher.write(text);
    EXPECT_EQ(StringHash{}(text), hasher.finish()) << text;
    EXPECT_NE(StringHash{}(text), siphash13(0, 0, text)) << text;
  }
}

TEST(NameNumbering, NumbersNamesInTheOrderFirstGiven) {
  NameNumbering numbering;
  EXPECT_TRUE(numbering.empty());
  EXPECT_EQ(numbering.find("a"), std::nullopt);
  EXPECT_EQ(numbering.number("b"), std::make_pair(0u, true));
  EXPECT_EQ(numbering.number("a"), std::make_pair(1u, true));
  EXPECT_EQ(numbering.number("b"), std::make_pair(0u, false));
  EXPECT_EQ(numbering.number(""), std::make_pair(2u, true));
  EXPECT_EQ(numbering.number(std::string("a")), std::make_pair(1u, false));
  EXPECT_EQ(numbering.find("a"), 1u);
  EXPECT_EQ(numbering.find(""), 2u);
  EXPECT_EQ(numbering.find("c"), std::nullopt);
  EXPECT_EQ(numbering.size(), 3u);
  EXPECT_EQ(numbering.name(1), "a");
  EXPECT_EQ(std::move(numbering).release(), (std::vector<std::string>{"b", "a", ""}));
}

// Against a map, over enough names to grow the slots many times, each met many times.
TEST(NameNumbering, AgreesWithAMapAcrossGrowth) {
  std::mt19937_64 rng(7);
  NameNumbering numbering;
  std::map<std::string, std::uint32_t> expected;
  std::vector<std::string> order;
  for (int i = 0; i < 200000; ++i) {
    const std::string name = "x" + std::to_string(rng() % 50000);
    const auto [it, fresh] = expected.try_emplace(name, static_cast<std::uint32_t>(order.size()));
    if (fresh) order.push_back(name);
    ASSERT_EQ(numbering.number(name), std::make_pair(it->second, fresh)) << name;
  }
  for (const auto& [name, number] : expected) ASSERT_EQ(numbering.find(name), number) << name;
  EXPECT_EQ(numbering.find("y"), std::nullopt);
  EXPECT_EQ(numbering.names(), order);
}

// Hashes given by the caller: names that all share one hash (so one tag and one chain of slots)
// are still told apart by their text, found and numbered as any others.
TEST(NameNumbering, NamesSharingAHashStayApart) {
  NameNumbering numbering;
  constexpr std::size_t kShared = 0x1234'5678'0000'0040ULL;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    ASSERT_EQ(numbering.number("n" + std::to_string(i), kShared), std::make_pair(i, true));
  }
  for (std::uint32_t i = 0; i < 3000; ++i) {
    ASSERT_EQ(numbering.number("n" + std::to_string(i), kShared), std::make_pair(i, false));
    ASSERT_EQ(numbering.find("n" + std::to_string(i), kShared), i);
  }
  EXPECT_EQ(numbering.find("n3000", kShared), std::nullopt);
  // Another hash is another chain: a name filed under one hash is not found under another.
  EXPECT_EQ(numbering.find("n1", kShared + 1), std::nullopt);
  // A look-up that hashes for itself uses the table hash.
  NameNumbering hashed;
  hashed.number("n1", StringHash{}("n1"));
  EXPECT_EQ(hashed.find("n1"), 0u);
  EXPECT_EQ(hashed.number("n1"), std::make_pair(0u, false));
}

// Names on both sides of the longest name a slot keeps (23 bytes), under one hash: prefixes of one
// another, and names that differ in their last byte only, are each numbered once and found.
TEST(NameNumbering, ShortAndLongNamesUnderOneHash) {
  NameNumbering numbering;
  constexpr std::size_t kShared = 0x40;
  std::vector<std::string> names;
  for (std::size_t size = 0; size <= 40; ++size) {
    names.push_back(std::string(size, 'a'));
    if (size != 0) names.push_back(std::string(size - 1, 'a') + 'b');
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    ASSERT_EQ(numbering.number(names[k], kShared), std::make_pair(static_cast<std::uint32_t>(k), true)) << names[k];
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    ASSERT_EQ(numbering.find(names[k], kShared), k) << names[k];
    ASSERT_EQ(numbering.number(names[k], kShared), std::make_pair(static_cast<std::uint32_t>(k), false)) << names[k];
  }
  EXPECT_EQ(numbering.find(std::string(41, 'a'), kShared), std::nullopt);
  EXPECT_EQ(numbering.find(std::string(23, 'c'), kShared), std::nullopt);
  EXPECT_EQ(numbering.names(), names);
}

}  // namespace
}  // namespace tessaro_core
