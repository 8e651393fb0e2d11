// The module's classes in the module's order: the classes built at start-up become module
// attributes in this order; the others are built when first used. A content type that one class
// of the list holds comes back to Python as an object of that class (`frame::ClassOf`); a content
// that several hold names its class by hand, beside them.
//
// A class left out of this list is neither a module attribute nor in the module's class table. The
// build notices it for the classes the library's lists ask for (classes.cpp: the built-in
// transformations and their artifacts, the base class of each kind of pass, the class of each kind
// of record entry); the surface tests for the others, since they hold every class the module must
// have (tests/python/surface.py) and check the module against them.
#pragma once

#include <type_traits>

#include "python/bounds/bounds.hpp"
#include "python/collection/collection.hpp"
#include "python/constraint/constraint.hpp"
#include "python/environment/environment.hpp"
#include "python/expression/expression.hpp"
#include "python/expression/iteration.hpp"
#include "python/metadata/metadata.hpp"
#include "python/model/model.hpp"
#include "python/sol/sol.hpp"
#include "python/specs/specs.hpp"
#include "python/transform/transform.hpp"
#include "python/translate/translate.hpp"
#include "python/types/enums.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python {

namespace classes_detail {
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

using ModuleClasses = frame::ClassList<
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
}  // namespace classes_detail

using classes_detail::ModuleClasses;

}  // namespace tessaro_python

template <class T>
  requires(tessaro_python::ModuleClasses::holding<T> == 1)
struct tessaro_python::frame::ClassOf<T> : std::type_identity<tessaro_python::ModuleClasses::class_holding<T>> {};
