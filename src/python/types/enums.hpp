// The six enumeration classes: closed sets of named values, one byte each, carried into Python
// as `PyVtype.Binary` and so on.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "python/frame/object.hpp"
#include "python/frame/to_python.hpp"
#include "translate/translation_target.hpp"
#include "types/enums.hpp"

namespace tessaro_python::types {

using tessaro_translate::TranslationTarget;

// What one enumeration class is made of: its class, its library enumeration, the attribute name
// of each value (in value order) and whether it has a comparison of its own.
template <frame::FixedString Name, class Value, std::size_t Count, bool Compares>
struct EnumTraits {
  static constexpr frame::FixedString name = Name;
  using ValueType = Value;
  static constexpr std::size_t count = Count;
  static constexpr bool compares = Compares;
};

struct VtypeTraits : EnumTraits<"PyVtype", tessaro_types::Vtype, 5, true> {
  static constexpr std::array<const char*, count> names = {"Binary", "InvertedBinary", "Spin", "Integer", "Real"};
};
struct SenseTraits : EnumTraits<"PySense", tessaro_types::Sense, 2, true> {
  static constexpr std::array<const char*, count> names = {"Min", "Max"};
};
struct CtypeTraits : EnumTraits<"PyCtype", tessaro_types::Ctype, 5, true> {
  static constexpr std::array<const char*, count> names = {"Unconstrained", "Equality", "Inequality", "LessEqual",
                                                            "GreaterEqual"};
};
struct ComparatorTraits : EnumTraits<"PyComparator", tessaro_types::Comparator, 3, true> {
  static constexpr std::array<const char*, count> names = {"Eq", "Le", "Ge"};
};
// Compared by identity: `PyValueSource.Raw == 0` is False.
struct ValueSourceTraits : EnumTraits<"PyValueSource", tessaro_types::ValueSource, 2, false> {
  static constexpr std::array<const char*, count> names = {"Raw", "Obj"};
};
struct TranslationTargetTraits : EnumTraits<"PyTranslationTarget", TranslationTarget,
                                           tessaro_translate::kTranslationTargetTexts.size(), true> {
  static constexpr std::array<const char*, count> names = tessaro_translate::kTranslationTargetTexts;
};

// The class descriptor: `frame::Class<PyVtype>` creates, checks and borrows its objects.
template <class Traits>
struct EnumClass : frame::ClassDef<EnumClass<Traits>, Traits::name> {
  using Content = typename Traits::ValueType;
  // The values as class attributes, the integer conversion, the text and the comparison.
  static const frame::MemberBlock intrinsic;
};

using PyVtype = EnumClass<VtypeTraits>;
using PySense = EnumClass<SenseTraits>;
using PyCtype = EnumClass<CtypeTraits>;
using PyComparator = EnumClass<ComparatorTraits>;
using PyValueSource = EnumClass<ValueSourceTraits>;
using PyTranslationTarget = EnumClass<TranslationTargetTraits>;

}  // namespace tessaro_python::types
