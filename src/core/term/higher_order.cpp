/*
 * Maps ascending lists of ids to biases, and turns id lists into such keys and key text back into
 * ids. Calls that take ids in free order sort them into a key first, so 7, 3, 3 and 3, 7, 3 reach
 * the same entry. A sum makes the entries it needs before it changes a bias, and comparison reads
 * a missing entry as the default bias.
 */
#include "core/term/higher_order.hpp"

#include <algorithm>
#include <charconv>

#include "error/fault.hpp"
#include "util/undo.hpp"
#include "types/enums.hpp"

namespace tessaro_core::term {
namespace {

// One direction of the comparison: keys that just `other` holds are not looked at, so operator==
// runs it both ways. The negated test makes a NaN unequal to everything, itself included.
bool all_read_equal(const HigherOrder::Entries& stored, const HigherOrder::Entries& other) noexcept {
  for (const auto& [key, bias] : stored) {
    auto it = other.find(key);
    const double theirs = it == other.end() ? tessaro_types::DEFAULT_BIAS : it->second;
    if (!(theirs == bias)) return false;
  }
  return true;
}

}  // namespace

TermKey sorted_key(std::span<const std::uint32_t> ids) {
  TermKey key(ids.begin(), ids.end());
  std::sort(key.begin(), key.end());
  return key;
}

std::string higher_order_key(std::span<const std::uint32_t> ids) {
  const TermKey key = sorted_key(ids);
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (i > 0) out += '-';
    out += std::to_string(key[i]);
  }
  return out;
}

bool parse_higher_order_key(std::string_view key, TermKey& out) {
  out.clear();
  const char* p = key.data();
  const char* end = p + key.size();
  while (true) {
    std::uint32_t id = 0;
    auto [next, ec] = std::from_chars(p, end, id);
    // from_chars takes no sign or space for an unsigned id and reports one above 32 bits, so an
    // empty text, "3--7", a trailing dash and 4294967296 fail here. The ids read before the
    // failure stay in `out`.
    if (ec != std::errc() || next == p) return false;
    out.push_back(id);
    if (next == end) return true;
    if (*next != '-') return false;
    p = next + 1;
  }
}

const double& HigherOrder::at(std::span<const std::uint32_t> ids) const {
  auto it = entries_.find(sorted_key(ids));
  return it == entries_.end() ? tessaro_types::DEFAULT_BIAS : it->second;
}

double& HigherOrder::slot(std::span<const std::uint32_t> ids) { return slot_sorted(sorted_key(ids)); }

// Takes the key as already ascending: just its length is checked, and an unsorted key would make a
// second entry for the same term.
double& HigherOrder::slot_sorted(TermKey key) {
  TESSARO_CHECK(key.size() >= 3, "a higher-order term needs at least three variables");
  return entries_.try_emplace(std::move(key), 0.0).first->second;
}

HigherOrder& HigherOrder::operator+=(const HigherOrder& other) {
  if (this == &other) {
    for (auto& entry : entries_) entry.second += entry.second;
    return *this;
  }
  // The entries this store lacks are made first (0.0, as a slot starts), and taken out again when
  // one cannot be had; the sums then allocate nothing.
  std::vector<std::pair<Entries::iterator, bool>> slots;
  // Reserved before the first insertion, so that push_back cannot throw between making an entry
  // and recording it; an unrecorded entry would escape the undo.
  slots.reserve(other.entries_.size());
  tessaro_util::Undo take_out([&] {
    for (const auto& [it, fresh] : slots) {
      if (fresh) entries_.erase(it);
    }
  });
  for (const auto& entry : other.entries_) slots.push_back(entries_.try_emplace(entry.first, 0.0));
  take_out.keep();
  // Of two NaNs, the entry's own is kept (a sum of stores keeps the receiver's NaN here, where the
  // linear and quadratic stores keep the added one).
  auto slot = slots.begin();
  // Runs over `other` in the same order as the insertions did, so slots and entries stay in step;
  // map insertions leave earlier iterators valid.
  for (const auto& entry : other.entries_) {
    double& bias = (slot++)->first->second;
    bias = sum_of(entry.second, bias);
  }
  return *this;
}

HigherOrder& HigherOrder::operator*=(double factor) {
  // Also true for -0.0. NaN and infinite biases are dropped too, where a product would give NaN.
  if (factor == 0.0) {
    entries_.clear();
    return *this;
  }
  for (auto& entry : entries_) entry.second = product_keeping(factor, entry.second);
  return *this;
}

HigherOrder HigherOrder::operator-() const {
  HigherOrder negated = *this;
  negated.negate();
  return negated;
}

void HigherOrder::negate() noexcept {
  for (auto& entry : entries_) entry.second = -entry.second;
}

bool operator==(const HigherOrder& a, const HigherOrder& b) noexcept {
  return all_read_equal(a.entries_, b.entries_) && all_read_equal(b.entries_, a.entries_);
}

bool HigherOrder::is_zero() const noexcept {
  return std::all_of(entries_.begin(), entries_.end(), [](const auto& entry) { return entry.second == 0.0; });
}

std::size_t HigherOrder::degree() const noexcept {
  std::size_t degree = 0;
  for (const auto& entry : entries_) {
    if (entry.second != 0.0) degree = std::max(degree, entry.first.size());
  }
  return degree;
}

void HigherOrder::clean() {
  std::erase_if(entries_, [](const auto& entry) { return entry.second == 0.0; });
}

void HigherOrder::check_invariants() const {
  for (const auto& entry : entries_) {
    TESSARO_CHECK(entry.first.size() >= 3 && std::is_sorted(entry.first.begin(), entry.first.end()),
                  "a higher-order key is not three or more ascending ids");
  }
}

}  // namespace tessaro_core::term
