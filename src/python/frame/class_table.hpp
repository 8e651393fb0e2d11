// The module's 78 classes, in the order of the class table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "python/frame/class_state.hpp"

namespace tessaro_python::frame {

// The enumerators carry no explicit values, so each one equals its position: PyValueSource is 0,
// PyModel 11 and PyTiming 77. `class_state` uses that value as an array index, so inserting,
// removing or moving a name shifts the ids after it, and the rows of the class table must follow
// the same order.
enum class ClassId : std::uint8_t {
  PyValueSource,
  PyVtype,
  PySense,
  PyCtype,
  PyComparator,
  PyTranslationTarget,
  PyUnbounded,
  PyExpression,
  PyVariable,
  PyEnvironment,
  PyBounds,
  PyModel,
  PyModelMetadata,
  PyConstraint,
  PyModelSpecs,
  PyConstraintCollection,
  PySolution,
  PyTimer,
  PyConstraintCollectionIterator,
  PyExpressionIterator,
  PyConstant,
  PyLinear,
  PyQuadratic,
  PyHigherOrder,
  PyLpTranslator,
  PyMpsTranslator,
  PyBqmTranslator,
  PyQuboTranslator,
  PyQubo,
  PyPassManager,
  PyTransformationOutput,
  PyTransformationRecord,
  PyPassContext,
  PyTransformationPass,
  PyAnalysisPass,
  PyControlFlowPass,
  PyControlFlowPlan,
  PyPipeline,
  PyPassEntry,
  PyCompositePass,
  PyMetaAnalysisPass,
  PyCheckModelSpecsAnalysis,
  PyMaxBiasAnalysis,
  PyMaxBias,
  PyMinValueForConstraintAnalysis,
  PyMinConstraintValues,
  PySpecsAnalysis,
  PyIntegerToBinaryPass,
  PyBinarySpinPass,
  PyChangeSensePass,
  PyEqualityConstraintsToQuadraticPenaltyPass,
  PyGeToLeConstraintsPass,
  PyLeToEqConstraintsPass,
  PyReduceInvertedBinaryPass,
  PyIfElsePass,
  PyToUnconstrainedBinaryPipeline,
  PyToBinaryMinimizationPipeline,
  PyPassEntry_Transform,
  PyPassEntry_Analysis,
  PyPassEntry_MetaAnalysis,
  PyPassEntry_Pipeline,
  PyPassEntry_ControlFlow,
  PyPassEntry_Composite,
  PyErasedArtifact,
  PyTransformationPassAdapterArtifact,
  PyBinarySpinPassArtifact,
  PyChangeSensePassArtifact,
  PyEqualityConstraintsToQuadraticPenaltyArtifact,
  GeToLePyArtifact,           // "PyArtifact" of the greater-equal-to-less-equal pass
  LeToEqPyArtifact,           // "PyArtifact" of the less-equal-to-equality pass
  IntegerToBinaryPyArtifact,  // "PyArtifact" of the integer-to-binary pass
  PyReduceInvertedBinaryPassArtifact,
  PyResultView,
  PyResultIterator,
  PySamplesIterator,
  PySampleView,
  PySampleIterator,
  PyTiming,
};

// One more than the value of the last enumerator (PyTiming, 77 + 1). It sizes `class_states`, so
// it has to change together with the enum.
inline constexpr std::size_t kClassCount = 78;

std::span<const ClassRow> class_table() noexcept;

// One mutable entry per class, indexed by ClassId and shared by the whole module.
extern std::array<ClassState, kClassCount> class_states;

// Gives a reference into the shared array, so changes reach every user of that class. The index is
// not checked: `id` must be one of the enumerators.
inline ClassState& class_state(ClassId id) noexcept { return class_states[static_cast<std::size_t>(id)]; }

// The descriptor base of a class of the table: a class definition derives from it and adds its
// `Content`.
template <ClassId Id>
struct TableClass {
  // The id is fixed at compile time, so a descriptor needs no instance to reach its state:
  // TableClass<ClassId::PyModel> leads to class_states[11].
  static ClassState& state() noexcept { return class_state(Id); }
};

}  // namespace tessaro_python::frame
