// The enumeration values travel as texts: "builtins.capsule." followed by the enumeration and the
// value in snake case.
#include <array>
#include <string>
#include <string_view>

#include "python/ffi/capsule_members.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::ffi {
namespace {

// "builtins.capsule.{key}.{value}", the value's name in snake case ("inverted_binary").
template <class Traits, frame::FixedString Key>
struct EnumTexts {
  using Value = typename Traits::ValueType;
  static constexpr std::size_t count = Traits::count;
  // Joined at run time from `Key`: for "vtype" it reads "unknown vtype capsule: ", and
  // `from_capsule` appends the text received.
  static inline const std::string refusal = "unknown " + std::string(Key.view()) + " capsule: ";

  static std::string_view text(std::size_t index) {
    // Built on the first call and kept for the process, so the views handed out stay valid.
    static const std::array<std::string, count> texts = [] {
      std::array<std::string, count> out;
      for (std::size_t i = 0; i < count; ++i) {
        out[i] = "builtins.capsule." + std::string(Key.view()) + ".";
        for (const char* c = Traits::names[i]; *c != '\0'; ++c) {
          if (*c >= 'A' && *c <= 'Z') {
            // An underscore goes before each capital except a leading one: "InvertedBinary"
            // becomes "inverted_binary", and a run such as "AB" would become "a_b".
            if (c != Traits::names[i]) out[i] += '_';
            out[i] += static_cast<char>(*c - 'A' + 'a');
          } else {
            out[i] += *c;
          }
        }
      }
      return out;
    }();
    return texts[index];
  }
  // Index and enumerator are the same number, so the enumerators must run from 0 to `count - 1` in
  // the order of `Traits::names`; otherwise a text would name the wrong value.
  static Value value(std::size_t index) { return static_cast<Value>(index); }
  static std::size_t index(const Value& value) { return static_cast<std::size_t>(value); }
};

// The key is part of every text, so a text of one enumeration is refused by the classes of the
// others.
TextCapsuleMembers<types::PyVtype, EnumTexts<types::VtypeTraits, "vtype">> vtype_capsule;
TextCapsuleMembers<types::PySense, EnumTexts<types::SenseTraits, "sense">> sense_capsule;
TextCapsuleMembers<types::PyCtype, EnumTexts<types::CtypeTraits, "ctype">> ctype_capsule;
TextCapsuleMembers<types::PyComparator, EnumTexts<types::ComparatorTraits, "comparator">> comparator_capsule;
TextCapsuleMembers<types::PyValueSource, EnumTexts<types::ValueSourceTraits, "value_source">> value_source_capsule;
TextCapsuleMembers<types::PyTranslationTarget, EnumTexts<types::TranslationTargetTraits, "translation_target">>
    translation_target_capsule;

}  // namespace
}  // namespace tessaro_python::ffi
