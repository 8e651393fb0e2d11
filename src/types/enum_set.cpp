/*
 * Folds lists of values into one-byte bit sets, where order and repeats make no difference.
 */
#include "types/enum_set.hpp"

namespace tessaro_types {

VtypeSet to_enumset(std::span<const Vtype> values) noexcept {
  VtypeSet set;
  for (Vtype value : values) set.insert(value);
  return set;
}

CtypeSet to_enumset(std::span<const Ctype> values) noexcept {
  CtypeSet set;
  for (Ctype value : values) {
    set.insert(value);
    // Inequality alone sets bits 2, 3 and 4, giving 0b11100.
    if (value == Ctype::Inequality) {
      set.insert(Ctype::LessEqual);
      set.insert(Ctype::GreaterEqual);
    }
  }
  return set;
}

}  // namespace tessaro_types
