// The ids of one environment that a walk has passed.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/environment.hpp"

namespace tessaro_core {

// A bitmap over the ids below a limit (those a dense environment uses), a set beyond them (a
// decoded environment may hold a few huge ids).
class SeenIds {
 public:
  explicit SeenIds(std::uint64_t id_limit = 0) : bits_((id_limit + 63) / 64) {}

  // True the first time `id` is offered.
  bool first(VarId id) {
    const std::size_t word = id / 64;
    if (word >= bits_.size()) [[unlikely]] return rest_.insert(id).second;
    const std::uint64_t mask = std::uint64_t{1} << (id % 64);
    if (bits_[word] & mask) return false;
    bits_[word] |= mask;
    return true;
  }

  // One flag per id up to the highest offered.
  std::vector<bool> flags() const {
    std::size_t size = rest_.empty() ? 0 : std::size_t{*std::max_element(rest_.begin(), rest_.end())} + 1;
    for (std::size_t word = bits_.size(); size == 0 && word > 0; --word) {
      if (bits_[word - 1] != 0) size = 64 * (word - 1) + static_cast<std::size_t>(std::bit_width(bits_[word - 1]));
    }
    std::vector<bool> out(size, false);
    // The set bits only, a word at a time.
    for (std::size_t word = 0; word < bits_.size(); ++word) {
      for (std::uint64_t rest = bits_[word]; rest != 0; rest &= rest - 1) {
        out[64 * word + static_cast<std::size_t>(std::countr_zero(rest))] = true;
      }
    }
    for (VarId id : rest_) out[id] = true;
    return out;
  }

 private:
  std::vector<std::uint64_t> bits_;
  std::unordered_set<VarId> rest_;
};

}  // namespace tessaro_core
