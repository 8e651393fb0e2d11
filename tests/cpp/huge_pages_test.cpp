#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <numeric>

#include "util/huge_pages.hpp"

namespace {

// The request changes no byte of the buffer nor of its neighbours, whatever its size and place.
TEST(HugePages, TheBufferKeepsItsBytes) {
  constexpr std::size_t kSize = std::size_t{24} << 20;
  const std::unique_ptr<unsigned char[]> block(new unsigned char[kSize]);
  std::iota(block.get(), block.get() + kSize, 0);
  for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{4097}}) {
    for (const std::size_t size : {std::size_t{100}, std::size_t{3} << 20, std::size_t{9} << 20, (std::size_t{20} << 20) + 5}) {
      tessaro_util::prefer_huge_pages(block.get() + offset, size);
    }
  }
  for (std::size_t k = 0; k < kSize; k += 4093) ASSERT_EQ(block[k], static_cast<unsigned char>(k));
}

}  // namespace
