// The classes of the pass framework: the pass manager, records, pass kinds, the built-in passes
// and pipelines, the pass entries and the artifacts of the built-in transformations. Declared here
// with their settings; they get their content and members with the pass framework.
#pragma once

#include "python/frame/object.hpp"

namespace tessaro_python::transform {

// The pass entry kinds are class attributes of `PyPassEntry`, made with it.
inline constexpr frame::ClassFlags kWithPassEntry{.built = frame::BuildTime::WithPassEntry};

struct PyPassManager : frame::ClassDef<PyPassManager, "PyPassManager", frame::kGuarded> {
  using Constructor = frame::Def<"PyPassManager(passes)">;
};
struct PyTransformationOutput : frame::ClassDef<PyTransformationOutput, "PyTransformationOutput", frame::kGuarded> {};
struct PyTransformationRecord : frame::ClassDef<PyTransformationRecord, "PyTransformationRecord", frame::kGuarded> {};
struct PyPassContext : frame::ClassDef<PyPassContext, "PyPassContext", frame::kSubclassable> {
  using Constructor = frame::Def<"PyPassContext()">;
};
struct PyTransformationPass : frame::ClassDef<PyTransformationPass, "PyTransformationPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyTransformationPass(*args, **kwargs)">;
};
struct PyAnalysisPass : frame::ClassDef<PyAnalysisPass, "PyAnalysisPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyAnalysisPass(*args, **kwargs)">;
};
struct PyControlFlowPass : frame::ClassDef<PyControlFlowPass, "PyControlFlowPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyControlFlowPass(*args, **kwargs)">;
};
struct PyControlFlowPlan : frame::ClassDef<PyControlFlowPlan, "PyControlFlowPlan"> {
  using Constructor = frame::Def<"PyControlFlowPlan(name, steps)">;
};
struct PyPipeline : frame::ClassDef<PyPipeline, "PyPipeline", frame::kSubclassable> {
  using Constructor = frame::Def<"PyPipeline(name, steps)">;
};
struct PyPassEntry : frame::ClassDef<PyPassEntry, "PyPassEntry", frame::kSubclassable> {};
struct PyCompositePass : frame::ClassDef<PyCompositePass, "PyCompositePass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyCompositePass(*args, **kwargs)">;
};
struct PyMetaAnalysisPass : frame::ClassDef<PyMetaAnalysisPass, "PyMetaAnalysisPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyMetaAnalysisPass(*args, **kwargs)">;
};
struct PyCheckModelSpecsAnalysis
    : frame::ClassDef<PyCheckModelSpecsAnalysis, "PyCheckModelSpecsAnalysis", frame::kSubclassable> {
  using Constructor = frame::Def<"PyCheckModelSpecsAnalysis(specs)">;
};
struct PyMaxBiasAnalysis : frame::ClassDef<PyMaxBiasAnalysis, "PyMaxBiasAnalysis", frame::kSubclassable> {
  using Constructor = frame::Def<"PyMaxBiasAnalysis()">;
};
struct PyMaxBias : frame::ClassDef<PyMaxBias, "PyMaxBias"> {};
struct PyMinValueForConstraintAnalysis
    : frame::ClassDef<PyMinValueForConstraintAnalysis, "PyMinValueForConstraintAnalysis", frame::kSubclassable> {
  using Constructor = frame::Def<"PyMinValueForConstraintAnalysis()">;
};
struct PyMinConstraintValues : frame::ClassDef<PyMinConstraintValues, "PyMinConstraintValues"> {};
struct PySpecsAnalysis : frame::ClassDef<PySpecsAnalysis, "PySpecsAnalysis", frame::kSubclassable> {
  using Constructor = frame::Def<"PySpecsAnalysis()">;
};
struct PyIntegerToBinaryPass : frame::ClassDef<PyIntegerToBinaryPass, "PyIntegerToBinaryPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyIntegerToBinaryPass()">;
};
struct PyBinarySpinPass : frame::ClassDef<PyBinarySpinPass, "PyBinarySpinPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyBinarySpinPass(vtype, prefix=None)">;
};
struct PyChangeSensePass : frame::ClassDef<PyChangeSensePass, "PyChangeSensePass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyChangeSensePass(sense)">;
};
struct PyEqualityConstraintsToQuadraticPenaltyPass
    : frame::ClassDef<PyEqualityConstraintsToQuadraticPenaltyPass, "PyEqualityConstraintsToQuadraticPenaltyPass",
                      frame::kSubclassable> {
  using Constructor = frame::Def<"PyEqualityConstraintsToQuadraticPenaltyPass(penalty_scaling)">;
};
struct PyGeToLeConstraintsPass
    : frame::ClassDef<PyGeToLeConstraintsPass, "PyGeToLeConstraintsPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyGeToLeConstraintsPass()">;
};
struct PyLeToEqConstraintsPass
    : frame::ClassDef<PyLeToEqConstraintsPass, "PyLeToEqConstraintsPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyLeToEqConstraintsPass()">;
};
struct PyReduceInvertedBinaryPass
    : frame::ClassDef<PyReduceInvertedBinaryPass, "PyReduceInvertedBinaryPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyReduceInvertedBinaryPass()">;
};
struct PyIfElsePass : frame::ClassDef<PyIfElsePass, "PyIfElsePass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyIfElsePass(condition, then, otherwise, name)">;
};
struct PyToUnconstrainedBinaryPipeline
    : frame::ClassDef<PyToUnconstrainedBinaryPipeline, "PyToUnconstrainedBinaryPipeline", frame::kSubclassable> {
  using Constructor = frame::Def<"PyToUnconstrainedBinaryPipeline(penalty_scaling)">;
};
struct PyToBinaryMinimizationPipeline
    : frame::ClassDef<PyToBinaryMinimizationPipeline, "PyToBinaryMinimizationPipeline", frame::kSubclassable> {
  using Constructor = frame::Def<"PyToBinaryMinimizationPipeline()">;
};
struct PyPassEntry_Transform : frame::ClassDef<PyPassEntry_Transform, "PyPassEntry_Transform", kWithPassEntry> {
  using Constructor = frame::Def<"PyPassEntry_Transform(pass_id, pass_name, artifact)">;
  using Base = PyPassEntry;
};
struct PyPassEntry_Analysis : frame::ClassDef<PyPassEntry_Analysis, "PyPassEntry_Analysis", kWithPassEntry> {
  using Constructor = frame::Def<"PyPassEntry_Analysis(pass_name)">;
  using Base = PyPassEntry;
};
struct PyPassEntry_MetaAnalysis
    : frame::ClassDef<PyPassEntry_MetaAnalysis, "PyPassEntry_MetaAnalysis", kWithPassEntry> {
  using Constructor = frame::Def<"PyPassEntry_MetaAnalysis(pass_name)">;
  using Base = PyPassEntry;
};
struct PyPassEntry_Pipeline : frame::ClassDef<PyPassEntry_Pipeline, "PyPassEntry_Pipeline", kWithPassEntry> {
  using Constructor = frame::Def<"PyPassEntry_Pipeline(name, record)">;
  using Base = PyPassEntry;
};
struct PyPassEntry_ControlFlow : frame::ClassDef<PyPassEntry_ControlFlow, "PyPassEntry_ControlFlow", kWithPassEntry> {
  using Constructor = frame::Def<"PyPassEntry_ControlFlow(pass_name, name, record)">;
  using Base = PyPassEntry;
};
struct PyPassEntry_Composite : frame::ClassDef<PyPassEntry_Composite, "PyPassEntry_Composite", kWithPassEntry> {
  using Constructor = frame::Def<"PyPassEntry_Composite(pass_id, pass_name, artifact)">;
  using Base = PyPassEntry;
};
struct PyErasedArtifact : frame::ClassDef<PyErasedArtifact, "PyErasedArtifact", frame::kFirstUse> {};
struct PyTransformationPassAdapterArtifact
    : frame::ClassDef<PyTransformationPassAdapterArtifact, "PyTransformationPassAdapterArtifact", frame::kFirstUse> {};
struct PyBinarySpinPassArtifact
    : frame::ClassDef<PyBinarySpinPassArtifact, "PyBinarySpinPassArtifact", frame::kFirstUse> {};
struct PyChangeSensePassArtifact
    : frame::ClassDef<PyChangeSensePassArtifact, "PyChangeSensePassArtifact", frame::kFirstUse> {};
struct PyEqualityConstraintsToQuadraticPenaltyArtifact
    : frame::ClassDef<PyEqualityConstraintsToQuadraticPenaltyArtifact,
                      "PyEqualityConstraintsToQuadraticPenaltyArtifact", frame::kFirstUse> {};
// The artifact of the greater-equal-to-less-equal pass.
struct GeToLePyArtifact : frame::ClassDef<GeToLePyArtifact, "PyArtifact", frame::kFirstUse> {};
// The artifact of the less-equal-to-equality pass.
struct LeToEqPyArtifact : frame::ClassDef<LeToEqPyArtifact, "PyArtifact", frame::kFirstUse> {};
// The artifact of the integer-to-binary pass.
struct IntegerToBinaryPyArtifact : frame::ClassDef<IntegerToBinaryPyArtifact, "PyArtifact", frame::kFirstUse> {};
struct PyReduceInvertedBinaryPassArtifact
    : frame::ClassDef<PyReduceInvertedBinaryPassArtifact, "PyReduceInvertedBinaryPassArtifact", frame::kFirstUse> {};

}  // namespace tessaro_python::transform
