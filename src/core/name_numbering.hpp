// Numbers names in the order they are first given, for readers that meet each name many times
// (once per term) and want each meeting to cost one hash and one probe.
//
// Open addressing with linear probing over slots of 32 bytes, each holding the low 32 bits of a
// name's keyed hash (StringHash, so that names chosen to share a slot cannot be made without the
// process key) beside its number, and a name of up to 23 bytes itself, so that finding a short name
// reads one slot and nothing else; a longer name is compared with the list of the names, which
// stand side by side in number order. The table is kept at most half full. A look-up hashes the
// name once, and the caller may hash it itself and pass the hash, so that tables of its own that
// the name also keys need not hash it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/table_hash.hpp"

namespace tessaro_core {

class NameNumbering {
 public:
  // The keyed hash that the look-ups below take.
  static std::size_t hash(std::string_view name) noexcept { return StringHash{}(name); }

  std::size_t size() const noexcept { return names_.size(); }
  bool empty() const noexcept { return names_.empty(); }
  const std::string& name(std::uint32_t number) const noexcept { return names_[number]; }
  const std::vector<std::string>& names() const noexcept { return names_; }

  // The number of `name` (whose hash is `hashed`), given now, as size(), when the name is new;
  // second tells whether it is.
  std::pair<std::uint32_t, bool> number(std::string_view name, std::size_t hashed) {
    if (2 * (names_.size() + 1) > slots_.size()) grow();
    const auto tag = static_cast<std::uint32_t>(hashed);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = tag & mask;
    for (; slots_[i].filled != 0; i = (i + 1) & mask) {
      if (holds(slots_[i], tag, name)) return {slots_[i].filled - 1, false};
    }
    if (names_.size() >= kMaxNames) throw_full();
    names_.emplace_back(name);
    Slot& slot = slots_[i];
    slot.tag = tag;
    slot.filled = static_cast<std::uint32_t>(names_.size());
    if (name.size() <= kShort) {
      slot.size = static_cast<std::uint8_t>(name.size());
      if (!name.empty()) std::memcpy(slot.text, name.data(), name.size());
    } else {
      slot.size = kLong;
    }
    return {static_cast<std::uint32_t>(names_.size() - 1), true};
  }
  std::pair<std::uint32_t, bool> number(std::string_view name) { return number(name, hash(name)); }

  // The number of `name`, none when it has none.
  std::optional<std::uint32_t> find(std::string_view name, std::size_t hashed) const noexcept {
    if (slots_.empty()) return std::nullopt;
    const auto tag = static_cast<std::uint32_t>(hashed);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = tag & mask; slots_[i].filled != 0; i = (i + 1) & mask) {
      if (holds(slots_[i], tag, name)) return slots_[i].filled - 1;
    }
    return std::nullopt;
  }
  std::optional<std::uint32_t> find(std::string_view name) const noexcept { return find(name, hash(name)); }

  // The names in number order; the numbering is left empty.
  std::vector<std::string> release() && {
    slots_.clear();
    return std::move(names_);
  }

 private:
  // Numbers are 32 bits wide, and a filled slot holds its number plus one.
  static constexpr std::size_t kMaxNames = 0xffff'fffeU;

  // The longest name a slot keeps, and the size that marks a longer one.
  static constexpr std::size_t kShort = 23;
  static constexpr std::uint8_t kLong = 0xff;

  struct alignas(32) Slot {
    std::uint32_t tag = 0;     // the low 32 bits of the name's hash
    std::uint32_t filled = 0;  // the number plus one; 0 for an empty slot
    std::uint8_t size = 0;     // the name's size, or kLong
    char text[kShort];         // a short name's bytes
  };
  static_assert(sizeof(Slot) == 32);

  // Whether the filled `slot` is that of `name`, whose hash's low bits are `tag`.
  bool holds(const Slot& slot, std::uint32_t tag, std::string_view name) const noexcept {
    if (slot.tag != tag) return false;
    if (name.size() <= kShort) {
      return slot.size == name.size() && (name.empty() || std::memcmp(slot.text, name.data(), name.size()) == 0);
    }
    return slot.size == kLong && names_[slot.filled - 1] == name;
  }

  // Doubles the slots (at least 64); the tags place the names again, so no name is hashed again.
  void grow() {
    std::vector<Slot> slots(slots_.empty() ? 64 : 2 * slots_.size());
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : slots_) {
      if (slot.filled == 0) continue;
      std::size_t i = slot.tag & mask;
      while (slots[i].filled != 0) i = (i + 1) & mask;
      slots[i] = slot;
    }
    slots_ = std::move(slots);
  }

  [[noreturn]] static void throw_full();

  std::vector<Slot> slots_;
  std::vector<std::string> names_;
};

}  // namespace tessaro_core
