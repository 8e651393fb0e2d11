// Higher-order terms: three or more variable ids per term.
//
// A term's key is the ascending list of its ids, repeats kept. Terms iterate in ascending order
// of their keys (element by element, a prefix first), however they were added, so equal stores
// print, serialise, evaluate and hash alike everywhere.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/term/nan_sum.hpp"

namespace tessaro_core::term {

using TermKey = std::vector<std::uint32_t>;

// The ids sorted ascending, repeats kept.
TermKey sorted_key(std::span<const std::uint32_t> ids);
// "3-3-7" for the ids 7, 3, 3.
std::string higher_order_key(std::span<const std::uint32_t> ids);
// The ids of a key text ("3-3-7"), in its order; false for a malformed text.
bool parse_higher_order_key(std::string_view key, TermKey& out);

class HigherOrder {
 public:
  using Entries = std::map<TermKey, double>;

  const Entries& entries() const noexcept { return entries_; }
  Entries::const_iterator begin() const noexcept { return entries_.begin(); }
  Entries::const_iterator end() const noexcept { return entries_.end(); }
  std::size_t size() const noexcept { return entries_.size(); }

  // The bias of the ids in any order, or DEFAULT_BIAS.
  const double& at(std::span<const std::uint32_t> ids) const;
  // The slot of the bias, inserted with 0.0 when missing. A key needs at least three ids.
  double& slot(std::span<const std::uint32_t> ids);
  double& slot_sorted(TermKey key);

  // Creates the entry also for a zero bias.
  void add(std::span<const std::uint32_t> ids, double bias) {
    double& entry = slot(ids);
    entry = sum_of(entry, bias);
  }
  // On failure nothing is changed.
  HigherOrder& operator+=(const HigherOrder& other);

  // A zero factor empties the store.
  HigherOrder& operator*=(double factor);
  HigherOrder operator-() const;
  // Flips the sign of every bias.
  void negate() noexcept;

  // Every key of either store reads the same on the other (absent reads 0.0).
  friend bool operator==(const HigherOrder& a, const HigherOrder& b) noexcept;

  // Every bias is zero (NaN never is); true when empty.
  bool is_zero() const noexcept;
  // The largest number of ids of any key whose bias is not zero (of either sign; NaN is not
  // zero); 0 when there is none.
  std::size_t degree() const noexcept;
  // Removes the zero entries.
  void clean();

  // A fault unless every key holds three or more ids, ascending.
  void check_invariants() const;

 private:
  Entries entries_;
};

}  // namespace tessaro_core::term
