// The module's classes in the module's order: the classes built at start-up become module
// attributes in this order; the others are built when first used.
#include <cstddef>
#include <type_traits>

#include "python/bounds/bounds.hpp"
#include "python/collection/collection.hpp"
#include "python/constraint/constraint.hpp"
#include "python/environment/environment.hpp"
#include "python/expression/expression.hpp"
#include "python/expression/iteration.hpp"
#include "python/frame/module_attributes.hpp"
#include "python/metadata/metadata.hpp"
#include "python/model/model.hpp"
#include "python/sol/sol.hpp"
#include "python/specs/specs.hpp"
#include "python/transform/transform.hpp"
#include "python/translate/translate.hpp"
#include "python/types/enums.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python {
namespace {

using namespace types;
using namespace bounds;
using namespace expression;
using namespace variable;
using namespace environment;
using namespace model;
using namespace metadata;
using namespace constraint;
using namespace specs;
using namespace collection;
using namespace sol;
using namespace translate;
using namespace transform;

// The classes of a built-in transformation and of its artifacts.
template <class D>
concept TransformationClass = requires { requires tessaro_transform::BuiltinTransformationPass<typename D::Content>; };
template <class D>
concept TransformationArtifactClass =
    requires { requires std::is_base_of_v<BuiltinArtifactClass<typename D::Content>, D>; };

template <class... D>
struct ModuleClasses {
  static constexpr auto states = frame::class_list<D...>;

  template <class C>
  static constexpr bool has = (std::is_same_v<C, D> || ...);
  static constexpr std::size_t transformation_classes = (std::size_t{0} + ... + TransformationClass<D>);
  static constexpr std::size_t artifact_classes = (std::size_t{0} + ... + TransformationArtifactClass<D>);
};

using Classes = ModuleClasses<
    PyValueSource, PyVtype, PySense, PyCtype, PyComparator, PyTranslationTarget, PyUnbounded, PyExpression,
    PyVariable, PyEnvironment, PyBounds, PyModel, PyModelMetadata, PyConstraint, PyModelSpecs,
    PyConstraintCollection, PySolution, PyTimer, PyConstraintCollectionIterator, PyExpressionIterator, PyConstant,
    PyLinear, PyQuadratic, PyHigherOrder, PyLpTranslator, PyMpsTranslator, PyBqmTranslator, PyQuboTranslator, PyQubo,
    PyPassManager, PyTransformationOutput, PyTransformationRecord, PyPassContext, PyTransformationPass,
    PyAnalysisPass, PyControlFlowPass, PyControlFlowPlan, PyPipeline, PyPassEntry, PyCompositePass,
    PyMetaAnalysisPass, PyCheckModelSpecsAnalysis, PyMaxBiasAnalysis, PyMaxBias, PyMinValueForConstraintAnalysis,
    PyMinConstraintValues, PySpecsAnalysis, PyIntegerToBinaryPass, PyBinarySpinPass, PyChangeSensePass,
    PyEqualityConstraintsToQuadraticPenaltyPass, PyGeToLeConstraintsPass, PyLeToEqConstraintsPass,
    PyReduceInvertedBinaryPass, PyIfElsePass, PyToUnconstrainedBinaryPipeline, PyToBinaryMinimizationPipeline,
    PyPassEntry_Transform, PyPassEntry_Analysis, PyPassEntry_MetaAnalysis, PyPassEntry_Pipeline,
    PyPassEntry_ControlFlow, PyPassEntry_Composite, PyErasedArtifact, PyTransformationPassAdapterArtifact,
    PyBinarySpinPassArtifact, PyChangeSensePassArtifact, PyEqualityConstraintsToQuadraticPenaltyArtifact,
    PyGeToLeConstraintsPassArtifact, PyLeToEqConstraintsPassArtifact, PyIntegerToBinaryPassArtifact,
    PyReduceInvertedBinaryPassArtifact, PyResultView, PyResultIterator, PySamplesIterator, PySampleView,
    PySampleIterator, PyTiming>;

// The list is written out, since the module's order is not the library's; it names the class of
// each built-in transformation of the library and of its artifacts, and no other.
template <class... T>
struct ListsEachTransformation {
  static constexpr bool value = (Classes::has<T> && ...) && (Classes::has<typename T::Artifact> && ...) &&
                                Classes::transformation_classes == sizeof...(T) &&
                                Classes::artifact_classes == sizeof...(T);
};
static_assert(TransformationClasses<ListsEachTransformation>::value,
              "the module's classes are those of the library's built-in transformations and their artifacts");

}  // namespace

std::span<frame::ClassState* const> frame::module_classes() noexcept { return Classes::states; }

}  // namespace tessaro_python
