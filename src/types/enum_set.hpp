// One-byte sets of variable types and of constraint types: bit i is the value numbered i.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "types/enums.hpp"

namespace tessaro_types {

template <typename E, int Count>
class EnumSet {
 public:
  static constexpr std::uint8_t kAll = static_cast<std::uint8_t>((1u << Count) - 1);

  constexpr EnumSet() noexcept = default;
  constexpr EnumSet(std::initializer_list<E> values) noexcept {
    for (E value : values) insert(value);
  }
  static constexpr EnumSet from_bits(std::uint8_t bits) noexcept {
    EnumSet set;
    set.bits_ = bits & kAll;
    return set;
  }

  constexpr std::uint8_t bits() const noexcept { return bits_; }
  constexpr bool empty() const noexcept { return bits_ == 0; }
  constexpr bool contains(E value) const noexcept { return (bits_ >> static_cast<int>(value)) & 1u; }
  constexpr void insert(E value) noexcept { bits_ |= static_cast<std::uint8_t>(1u << static_cast<int>(value)); }
  constexpr void remove(E value) noexcept { bits_ &= static_cast<std::uint8_t>(~(1u << static_cast<int>(value))); }
  constexpr bool is_subset_of(EnumSet other) const noexcept { return (bits_ & ~other.bits_) == 0; }
  constexpr EnumSet complement() const noexcept { return from_bits(static_cast<std::uint8_t>(~bits_)); }
  // The one-member set equals exactly `value`.
  constexpr bool equals(E value) const noexcept { return bits_ == (1u << static_cast<int>(value)); }

  friend constexpr bool operator==(EnumSet, EnumSet) noexcept = default;

  // Calls `visit(value)` for each member in ascending number order.
  template <typename F>
  void for_each(F&& visit) const {
    for (int i = 0; i < Count; ++i) {
      if ((bits_ >> i) & 1u) visit(static_cast<E>(i));
    }
  }

 private:
  std::uint8_t bits_ = 0;
};

using VtypeSet = EnumSet<Vtype, kNumVtypes>;
using CtypeSet = EnumSet<Ctype, kNumCtypes>;

// The set of the four other values.
inline VtypeSet operator~(Vtype value) noexcept { return VtypeSet{value}.complement(); }
inline CtypeSet operator~(Ctype value) noexcept { return CtypeSet{value}.complement(); }

inline bool operator==(Vtype value, VtypeSet set) noexcept { return set.equals(value); }
inline bool operator==(Ctype value, CtypeSet set) noexcept { return set.equals(value); }

VtypeSet to_enumset(std::span<const Vtype> values) noexcept;
// Inequality stands for Inequality, LessEqual and GreaterEqual.
CtypeSet to_enumset(std::span<const Ctype> values) noexcept;

}  // namespace tessaro_types
