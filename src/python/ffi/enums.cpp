// The enumeration values travel as texts: "builtins.capsule." followed by the enumeration and the
// value in snake case.
#include "python/ffi/capsule_members.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::ffi {
namespace {

template <class Traits>
struct EnumTexts {
  using Value = typename Traits::ValueType;
  static Value value(std::size_t index) { return static_cast<Value>(index); }
  static std::size_t index(const Value& value) { return static_cast<std::size_t>(value); }
};

struct VtypeTexts : EnumTexts<types::VtypeTraits> {
  static constexpr const char* refusal = "unknown vtype capsule: ";
  static constexpr std::array<const char*, 5> texts = {
      "builtins.capsule.vtype.binary", "builtins.capsule.vtype.inverted_binary", "builtins.capsule.vtype.spin",
      "builtins.capsule.vtype.integer", "builtins.capsule.vtype.real"};
};

struct SenseTexts : EnumTexts<types::SenseTraits> {
  static constexpr const char* refusal = "unknown sense capsule: ";
  static constexpr std::array<const char*, 2> texts = {"builtins.capsule.sense.min", "builtins.capsule.sense.max"};
};

struct CtypeTexts : EnumTexts<types::CtypeTraits> {
  static constexpr const char* refusal = "unknown ctype capsule: ";
  static constexpr std::array<const char*, 5> texts = {
      "builtins.capsule.ctype.unconstrained", "builtins.capsule.ctype.equality", "builtins.capsule.ctype.inequality",
      "builtins.capsule.ctype.less_equal", "builtins.capsule.ctype.greater_equal"};
};

struct ComparatorTexts : EnumTexts<types::ComparatorTraits> {
  static constexpr const char* refusal = "unknown comparator capsule: ";
  static constexpr std::array<const char*, 3> texts = {
      "builtins.capsule.comparator.eq", "builtins.capsule.comparator.le", "builtins.capsule.comparator.ge"};
};

struct ValueSourceTexts : EnumTexts<types::ValueSourceTraits> {
  static constexpr const char* refusal = "unknown value_source capsule: ";
  static constexpr std::array<const char*, 2> texts = {"builtins.capsule.value_source.raw",
                                                       "builtins.capsule.value_source.obj"};
};

struct TranslationTargetTexts : EnumTexts<types::TranslationTargetTraits> {
  static constexpr const char* refusal = "unknown translation_target capsule: ";
  static constexpr std::array<const char*, 5> texts = {
      "builtins.capsule.translation_target.qubo", "builtins.capsule.translation_target.lp",
      "builtins.capsule.translation_target.mps", "builtins.capsule.translation_target.bqm",
      "builtins.capsule.translation_target.cqm"};
};

TextCapsuleMembers<types::PyVtype, VtypeTexts> vtype_capsule;
TextCapsuleMembers<types::PySense, SenseTexts> sense_capsule;
TextCapsuleMembers<types::PyCtype, CtypeTexts> ctype_capsule;
TextCapsuleMembers<types::PyComparator, ComparatorTexts> comparator_capsule;
TextCapsuleMembers<types::PyValueSource, ValueSourceTexts> value_source_capsule;
TextCapsuleMembers<types::PyTranslationTarget, TranslationTargetTexts> translation_target_capsule;

}  // namespace
}  // namespace tessaro_python::ffi
