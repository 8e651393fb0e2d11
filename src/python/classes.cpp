// The module's list of classes (classes.hpp), checked against the library's transformations, kinds
// of pass and kinds of record entry.
#include "python/classes.hpp"

#include <cstddef>
#include <type_traits>
#include <variant>

#include "python/frame/module_attributes.hpp"
#include "python/transform/pass_kinds.hpp"

namespace tessaro_python {
namespace {

// The class families' namespaces, as the list names them.
using namespace classes_detail;

// The classes of a built-in transformation and of its artifacts.
template <class D>
concept TransformationClass = requires { requires tessaro_transform::BuiltinTransformationPass<typename D::Content>; };
template <class D>
concept TransformationArtifactClass =
    requires { requires std::is_base_of_v<BuiltinArtifactClass<typename D::Content>, D>; };

template <class List>
struct Counts;
template <class... D>
struct Counts<frame::ClassList<D...>> {
  static constexpr std::size_t transformation_classes = (std::size_t{0} + ... + TransformationClass<D>);
  static constexpr std::size_t artifact_classes = (std::size_t{0} + ... + TransformationArtifactClass<D>);
};

// The list is written out, since the module's order is not the library's; it names the class of
// each built-in transformation of the library and of its artifacts, and no other.
template <class... T>
struct ListsEachTransformation {
  static constexpr bool value = (ModuleClasses::has<T> && ...) && (ModuleClasses::has<typename T::Artifact> && ...) &&
                                Counts<ModuleClasses>::transformation_classes == sizeof...(T) &&
                                Counts<ModuleClasses>::artifact_classes == sizeof...(T);
};
static_assert(TransformationClasses<ListsEachTransformation>::value,
              "the module's classes are those of the library's built-in transformations and their artifacts");

// A class of the binding left out of the list builds, but is no class of the module: the classes
// that the library's lists of kinds ask for are checked here.
template <class... Kind>
struct ListsEachPassBase {
  static constexpr bool value = (ModuleClasses::has<typename Kind::Base> && ...);
};
static_assert(PythonPassKinds<ListsEachPassBase>::value,
              "the module's classes hold the base class of each kind of pass (a row of PythonPassKind)");

template <class Alternatives>
struct ListsEachEntryClass;
template <class... Alternative>
struct ListsEachEntryClass<std::variant<Alternative...>> {
  static constexpr bool value = (ModuleClasses::has<EntryClass<Alternative>> && ...);
};
static_assert(ListsEachEntryClass<decltype(tessaro_transpiler::PassEntry::value)>::value,
              "the module's classes hold the class of each kind of record entry");

}  // namespace

std::span<frame::ClassState* const> frame::module_classes() noexcept { return ModuleClasses::states; }

}  // namespace tessaro_python
