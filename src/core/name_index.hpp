// An index by name of the entries of a list that its owner holds with their names (an
// environment's variables, a solution's columns): each slot holds the low 32 bits of a name's keyed
// hash (StringHash, so that names chosen to crowd one run of slots cannot be made without the
// process key) beside the entry's place in the list, and the names compared are the list's own, so
// that none is stored twice and a look-up reads one slot and one name. Open addressing with linear
// probing, at most half full, deletion by backward shift. The owner passes `name_at`, which gives
// the name of the entry at a place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/table_hash.hpp"
#include "error/fault.hpp"

namespace tessaro_core {

class NameIndex {
 public:
  static std::uint32_t tag_of(std::string_view name) noexcept { return static_cast<std::uint32_t>(StringHash{}(name)); }

  NameIndex() = default;
  NameIndex(const NameIndex&) = default;
  NameIndex& operator=(const NameIndex&) = default;
  NameIndex(NameIndex&& other) noexcept
      : slots_(std::move(other.slots_)), count_(std::exchange(other.count_, 0)) {}
  NameIndex& operator=(NameIndex&& other) noexcept {
    slots_ = std::move(other.slots_);
    count_ = std::exchange(other.count_, 0);
    return *this;
  }

  // The names indexed.
  std::size_t size() const noexcept { return count_; }

  // Room for `count` names without growing.
  void reserve(std::size_t count) {
    std::size_t length = slots_.empty() ? 16 : slots_.size();
    while (length < 2 * count) length *= 2;
    if (length != slots_.size()) place_again(length);
  }
  // Room for one more name (the slots found before are then stale).
  void reserve_one() { reserve(count_ + 1); }

  // The slot that holds `name` (whose tag is `tag`), or the empty slot where it would go; the index
  // has room (reserve) or slots.
  template <class NameAt>
  std::size_t slot(std::string_view name, std::uint32_t tag, const NameAt& name_at) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = tag & mask;
    for (; slots_[i].filled != 0; i = (i + 1) & mask) {
      if (slots_[i].tag == tag && name_at(slots_[i].filled - 1) == name) break;
    }
    return i;
  }
  // The place that slot `s` holds, none for an empty slot.
  std::optional<std::size_t> place_in(std::size_t s) const noexcept {
    if (slots_[s].filled == 0) return std::nullopt;
    return std::size_t{slots_[s].filled} - 1;
  }
  // Puts `place` into the empty slot `s` that slot() found for a name of tag `tag`.
  void fill(std::size_t s, std::uint32_t tag, std::size_t place) {
    TESSARO_CHECK(place < kMaxPlaces, "an index of more names than its places hold");
    slots_[s] = {tag, static_cast<std::uint32_t>(place + 1)};
    ++count_;
  }

  // The place of `name`, none when no entry has it.
  template <class NameAt>
  std::optional<std::size_t> find(std::string_view name, std::uint32_t tag, const NameAt& name_at) const noexcept {
    if (slots_.empty()) return std::nullopt;
    return place_in(slot(name, tag, name_at));
  }

  // Indexes the entry at `place` (whose name's tag is `tag`) unless its name is indexed already.
  template <class NameAt>
  void insert(std::size_t place, std::uint32_t tag, const NameAt& name_at) {
    reserve_one();
    const std::size_t s = slot(name_at(place), tag, name_at);
    if (slots_[s].filled == 0) fill(s, tag, place);
  }

  // Takes `name` (of tag `tag`) out of the index; the other entries keep their places.
  template <class NameAt>
  void remove(std::string_view name, std::uint32_t tag, const NameAt& name_at) noexcept {
    if (slots_.empty()) return;
    if (const std::size_t s = slot(name, tag, name_at); slots_[s].filled != 0) empty_slot(s);
  }

  // Takes out the entry at `place`, of the `size` entries, named `name` (of tag `tag`), and moves up
  // one the places past `place`, whose entry there is gone: a few found by their names, many by a
  // walk of every slot. Where entries share the name, the index holds the first of them: when that
  // is the one gone, the next of the name takes its slot; when another, the slot stays. `name_at`
  // still gives the entries at their old places.
  template <class NameAt>
  void erase(std::string_view name, std::uint32_t tag, std::size_t place, std::size_t size, const NameAt& name_at) {
    if (slots_.empty()) return;
    // Fewer names than entries: some entries share a name.
    const bool shared = count_ < size;
    if (const std::size_t s = slot(name, tag, name_at); slots_[s].filled == place + 1) {
      empty_slot(s);
      for (std::size_t later = place + 1; shared && later < size; ++later) {
        if (name_at(later) != name) continue;
        fill(slot(name, tag, name_at), tag, later);  // placed at `later`, moved up below
        break;
      }
    }
    if (constexpr std::size_t kSlotsPerName = 32; (size - 1 - place) * kSlotsPerName < slots_.size()) {
      for (std::size_t later = place + 1; later < size; ++later) {
        const std::string_view later_name = name_at(later);
        Slot& found = slots_[slot(later_name, tag_of(later_name), name_at)];
        if (found.filled == later + 1) --found.filled;  // not when another entry of that name is the indexed one
      }
      return;
    }
    for (Slot& s : slots_) {
      if (s.filled > place + 1) --s.filled;
    }
  }

  // The entries placed again: moved_to[old place] is the new place plus one, 0 for an entry gone;
  // `size` entries are left, whose names `name_at` gives at their new places. Where entries share a
  // name whose indexed one is gone, the first left of them takes its slot.
  template <class NameAt>
  void move_places(std::span<const std::uint32_t> moved_to, std::size_t size, const NameAt& name_at) {
    std::vector<Slot> slots(slots_.size());
    const std::size_t mask = slots.size() - 1;
    count_ = 0;
    for (const Slot& s : slots_) {
      if (s.filled == 0 || moved_to[s.filled - 1] == 0) continue;
      std::size_t i = s.tag & mask;
      while (slots[i].filled != 0) i = (i + 1) & mask;
      slots[i] = {s.tag, moved_to[s.filled - 1]};
      ++count_;
    }
    slots_ = std::move(slots);
    if (count_ == size) return;
    for (std::size_t place = 0; place < size; ++place) insert(place, tag_of(name_at(place)), name_at);
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;     // the low 32 bits of the name's hash
    std::uint32_t filled = 0;  // the entry's place plus one; 0 for an empty slot
  };
  static constexpr std::size_t kMaxPlaces = 0xFFFF'FFFEu;

  // Empties slot `s` by backward shift: each later slot of the run that may sit in the hole moves there.
  void empty_slot(std::size_t s) noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = s;
    slots_[hole] = {};
    --count_;
    for (std::size_t i = (hole + 1) & mask; slots_[i].filled != 0; i = (i + 1) & mask) {
      const std::size_t home = slots_[i].tag & mask;
      // The slot stays when its home lies cyclically in (hole, i].
      if (hole <= i ? (hole < home && home <= i) : (hole < home || home <= i)) continue;
      slots_[hole] = slots_[i];
      slots_[i] = {};
      hole = i;
    }
  }

  // Every slot again in `length` slots, placed by its tag: no name is hashed again.
  void place_again(std::size_t length) {
    std::vector<Slot> slots(length);
    const std::size_t mask = length - 1;
    for (const Slot& s : slots_) {
      if (s.filled == 0) continue;
      std::size_t i = s.tag & mask;
      while (slots[i].filled != 0) i = (i + 1) & mask;
      slots[i] = s;
    }
    slots_ = std::move(slots);
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace tessaro_core
