// The classes of the pass framework: the pass manager, records, pass kinds, the built-in passes
// and pipelines, the pass entries and the artifacts of the built-in transformations. Declared here
// with their settings; they get their content and members with the pass framework.
#pragma once

#include "python/frame/object.hpp"

namespace tessaro_python::transform {

struct PyPassManager : frame::ClassDef<PyPassManager, "PyPassManager"> {
  using Constructor = frame::Def<"PyPassManager(passes)">;
  static constexpr frame::ClassFlags flags{.guarded = true};
};
struct PyTransformationOutput : frame::ClassDef<PyTransformationOutput, "PyTransformationOutput"> {
  static constexpr frame::ClassFlags flags{.guarded = true};
};
struct PyTransformationRecord : frame::ClassDef<PyTransformationRecord, "PyTransformationRecord"> {
  static constexpr frame::ClassFlags flags{.guarded = true};
};
struct PyPassContext : frame::ClassDef<PyPassContext, "PyPassContext"> {
  using Constructor = frame::Def<"PyPassContext()">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyTransformationPass : frame::ClassDef<PyTransformationPass, "PyTransformationPass"> {
  using Constructor = frame::Def<"PyTransformationPass(*args, **kwargs)">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyAnalysisPass : frame::ClassDef<PyAnalysisPass, "PyAnalysisPass"> {
  using Constructor = frame::Def<"PyAnalysisPass(*args, **kwargs)">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyControlFlowPass : frame::ClassDef<PyControlFlowPass, "PyControlFlowPass"> {
  using Constructor = frame::Def<"PyControlFlowPass(*args, **kwargs)">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyControlFlowPlan : frame::ClassDef<PyControlFlowPlan, "PyControlFlowPlan"> {
  using Constructor = frame::Def<"PyControlFlowPlan(name, steps)">;
};
struct PyPipeline : frame::ClassDef<PyPipeline, "PyPipeline"> {
  using Constructor = frame::Def<"PyPipeline(name, steps)">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyPassEntry : frame::ClassDef<PyPassEntry, "PyPassEntry"> {
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyCompositePass : frame::ClassDef<PyCompositePass, "PyCompositePass"> {
  using Constructor = frame::Def<"PyCompositePass(*args, **kwargs)">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyMetaAnalysisPass : frame::ClassDef<PyMetaAnalysisPass, "PyMetaAnalysisPass"> {
  using Constructor = frame::Def<"PyMetaAnalysisPass(*args, **kwargs)">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyCheckModelSpecsAnalysis : frame::ClassDef<PyCheckModelSpecsAnalysis, "PyCheckModelSpecsAnalysis"> {
  using Constructor = frame::Def<"PyCheckModelSpecsAnalysis(specs)">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyMaxBiasAnalysis : frame::ClassDef<PyMaxBiasAnalysis, "PyMaxBiasAnalysis"> {
  using Constructor = frame::Def<"PyMaxBiasAnalysis()">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyMaxBias : frame::ClassDef<PyMaxBias, "PyMaxBias"> {};
struct PyMinValueForConstraintAnalysis : frame::ClassDef<PyMinValueForConstraintAnalysis, "PyMinValueForConstraintAnalysis"> {
  using Constructor = frame::Def<"PyMinValueForConstraintAnalysis()">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyMinConstraintValues : frame::ClassDef<PyMinConstraintValues, "PyMinConstraintValues"> {};
struct PySpecsAnalysis : frame::ClassDef<PySpecsAnalysis, "PySpecsAnalysis"> {
  using Constructor = frame::Def<"PySpecsAnalysis()">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyIntegerToBinaryPass : frame::ClassDef<PyIntegerToBinaryPass, "PyIntegerToBinaryPass"> {
  using Constructor = frame::Def<"PyIntegerToBinaryPass()">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyBinarySpinPass : frame::ClassDef<PyBinarySpinPass, "PyBinarySpinPass"> {
  using Constructor = frame::Def<"PyBinarySpinPass(vtype, prefix=None)">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyChangeSensePass : frame::ClassDef<PyChangeSensePass, "PyChangeSensePass"> {
  using Constructor = frame::Def<"PyChangeSensePass(sense)">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyEqualityConstraintsToQuadraticPenaltyPass : frame::ClassDef<PyEqualityConstraintsToQuadraticPenaltyPass, "PyEqualityConstraintsToQuadraticPenaltyPass"> {
  using Constructor = frame::Def<"PyEqualityConstraintsToQuadraticPenaltyPass(penalty_scaling)">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyGeToLeConstraintsPass : frame::ClassDef<PyGeToLeConstraintsPass, "PyGeToLeConstraintsPass"> {
  using Constructor = frame::Def<"PyGeToLeConstraintsPass()">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyLeToEqConstraintsPass : frame::ClassDef<PyLeToEqConstraintsPass, "PyLeToEqConstraintsPass"> {
  using Constructor = frame::Def<"PyLeToEqConstraintsPass()">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyReduceInvertedBinaryPass : frame::ClassDef<PyReduceInvertedBinaryPass, "PyReduceInvertedBinaryPass"> {
  using Constructor = frame::Def<"PyReduceInvertedBinaryPass()">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyIfElsePass : frame::ClassDef<PyIfElsePass, "PyIfElsePass"> {
  using Constructor = frame::Def<"PyIfElsePass(condition, then, otherwise, name)">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyToUnconstrainedBinaryPipeline : frame::ClassDef<PyToUnconstrainedBinaryPipeline, "PyToUnconstrainedBinaryPipeline"> {
  using Constructor = frame::Def<"PyToUnconstrainedBinaryPipeline(penalty_scaling)">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyToBinaryMinimizationPipeline : frame::ClassDef<PyToBinaryMinimizationPipeline, "PyToBinaryMinimizationPipeline"> {
  using Constructor = frame::Def<"PyToBinaryMinimizationPipeline()">;
  static constexpr frame::ClassFlags flags{.subclassable = true};
};
struct PyPassEntry_Transform : frame::ClassDef<PyPassEntry_Transform, "PyPassEntry_Transform"> {
  using Constructor = frame::Def<"PyPassEntry_Transform(pass_id, pass_name, artifact)">;
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::WithPassEntry};
  using Base = PyPassEntry;
};
struct PyPassEntry_Analysis : frame::ClassDef<PyPassEntry_Analysis, "PyPassEntry_Analysis"> {
  using Constructor = frame::Def<"PyPassEntry_Analysis(pass_name)">;
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::WithPassEntry};
  using Base = PyPassEntry;
};
struct PyPassEntry_MetaAnalysis : frame::ClassDef<PyPassEntry_MetaAnalysis, "PyPassEntry_MetaAnalysis"> {
  using Constructor = frame::Def<"PyPassEntry_MetaAnalysis(pass_name)">;
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::WithPassEntry};
  using Base = PyPassEntry;
};
struct PyPassEntry_Pipeline : frame::ClassDef<PyPassEntry_Pipeline, "PyPassEntry_Pipeline"> {
  using Constructor = frame::Def<"PyPassEntry_Pipeline(name, record)">;
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::WithPassEntry};
  using Base = PyPassEntry;
};
struct PyPassEntry_ControlFlow : frame::ClassDef<PyPassEntry_ControlFlow, "PyPassEntry_ControlFlow"> {
  using Constructor = frame::Def<"PyPassEntry_ControlFlow(pass_name, name, record)">;
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::WithPassEntry};
  using Base = PyPassEntry;
};
struct PyPassEntry_Composite : frame::ClassDef<PyPassEntry_Composite, "PyPassEntry_Composite"> {
  using Constructor = frame::Def<"PyPassEntry_Composite(pass_id, pass_name, artifact)">;
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::WithPassEntry};
  using Base = PyPassEntry;
};
struct PyErasedArtifact : frame::ClassDef<PyErasedArtifact, "PyErasedArtifact"> {
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::FirstUse};
};
struct PyTransformationPassAdapterArtifact : frame::ClassDef<PyTransformationPassAdapterArtifact, "PyTransformationPassAdapterArtifact"> {
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::FirstUse};
};
struct PyBinarySpinPassArtifact : frame::ClassDef<PyBinarySpinPassArtifact, "PyBinarySpinPassArtifact"> {
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::FirstUse};
};
struct PyChangeSensePassArtifact : frame::ClassDef<PyChangeSensePassArtifact, "PyChangeSensePassArtifact"> {
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::FirstUse};
};
struct PyEqualityConstraintsToQuadraticPenaltyArtifact : frame::ClassDef<PyEqualityConstraintsToQuadraticPenaltyArtifact, "PyEqualityConstraintsToQuadraticPenaltyArtifact"> {
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::FirstUse};
};
// The artifact of the greater-equal-to-less-equal pass.
struct GeToLePyArtifact : frame::ClassDef<GeToLePyArtifact, "PyArtifact"> {
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::FirstUse};
};
// The artifact of the less-equal-to-equality pass.
struct LeToEqPyArtifact : frame::ClassDef<LeToEqPyArtifact, "PyArtifact"> {
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::FirstUse};
};
// The artifact of the integer-to-binary pass.
struct IntegerToBinaryPyArtifact : frame::ClassDef<IntegerToBinaryPyArtifact, "PyArtifact"> {
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::FirstUse};
};
struct PyReduceInvertedBinaryPassArtifact : frame::ClassDef<PyReduceInvertedBinaryPassArtifact, "PyReduceInvertedBinaryPassArtifact"> {
  static constexpr frame::ClassFlags flags{.built = frame::BuildTime::FirstUse};
};

}  // namespace tessaro_python::transform
