/*
 * Gives enumerators their fixed texts, as views of string literals that stay valid for the whole
 * run. Tables are indexed by the enumerator's number, so their order must follow the declarations,
 * and a number outside the enumeration would read past the end. The two-valued types compare
 * instead.
 */
#include "types/enums.hpp"

namespace tessaro_types {

std::string_view to_string(Vtype value) noexcept {
  static constexpr std::string_view kTexts[] = {"Binary", "InvertedBinary", "Spin", "Integer", "Real"};
  return kTexts[static_cast<std::size_t>(value)];
}

std::string_view to_string(Ctype value) noexcept {
  static constexpr std::string_view kTexts[] = {"Unconstrained", "Equality", "Inequality", "LessEqual",
                                                "GreaterEqual"};
  return kTexts[static_cast<std::size_t>(value)];
}

std::string_view to_string(Sense value) noexcept {
  return value == Sense::Minimize ? "Minimize" : "Maximize";
}

std::string_view to_string(Comparator value) noexcept {
  static constexpr std::string_view kTexts[] = {"==", "<=", ">="};
  return kTexts[static_cast<std::size_t>(value)];
}

std::string_view to_string(ValueSource value) noexcept {
  return value == ValueSource::RawEnergies ? "raw_energies" : "obj_values";
}

std::string_view variant_name(Comparator value) noexcept {
  static constexpr std::string_view kNames[] = {"Eq", "Le", "Ge"};
  return kNames[static_cast<std::size_t>(value)];
}

// A new iterator shows len: 5, and each value taken from either end lowers it by one.
std::string VtypeIter::debug_text() const { return "VtypeIter { len: " + std::to_string(num_remaining()) + " }"; }

}  // namespace tessaro_types
