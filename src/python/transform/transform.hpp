// The classes of the pass framework: the pass manager, records, pass kinds, the built-in passes
// and pipelines, the pass entries and the artifacts of the built-in transformations. Declared here
// with their settings; they get their content and members with the pass framework.
#pragma once

#include <type_traits>
#include <vector>

#include "python/frame/object.hpp"
#include "python/frame/to_python.hpp"
#include "python/transform/python_pass.hpp"
#include "transform/analysis/check_model_specs.hpp"
#include "transform/analysis/max_bias.hpp"
#include "transform/analysis/min_val_in_constr.hpp"
#include "transform/analysis/specs.hpp"
#include "transform/control_flow/ifelse/pass.hpp"
#include "transform/frame.hpp"
#include "transform/transformations.hpp"
#include "transpiler/analysis.hpp"
#include "transpiler/manager.hpp"
#include "transpiler/pipeline.hpp"
#include "transpiler/record.hpp"
#include "transpiler/step.hpp"

namespace tessaro_python::transform {

// The pass entry kinds are class attributes of `PyPassEntry`, made with it.
inline constexpr frame::ClassFlags kWithPassEntry{.built = frame::BuildTime::WithPassEntry};

// The five base classes of Python-written passes hold nothing: a Python subclass adds what it
// needs, and the pass union takes an object of any of them by its class alone.
struct PassBaseClass {
  struct Content {};
  static constexpr bool read_only = true;
};

// The classes holding Python objects (the passes written in Python behind steps, the Python
// results in analysis caches, an if-else pass's condition, a Python artifact) take part in the
// cycle collection (frame/collect.hpp): their `traverse` and `clear` are in references.cpp, but
// those of `PyIfElsePass` (ifelse.cpp) and `PyTransformationPassAdapterArtifact`
// (python_pass.cpp). Clearing drops the step list, the cache, the condition or the artifact object.

// A step list held by value; `add` appends under an exclusive borrow.
struct PyPassManager : frame::ClassDef<PyPassManager, "PyPassManager", frame::kGuarded> {
  using Constructor = frame::Def<"PyPassManager(passes)">;
  using Content = tessaro_transpiler::PassManager;
  static int traverse(const Content& manager, frame::Visitor visit) noexcept;
  static Content clear(Content& manager) noexcept;
};
// The transformed model, the record and the analysis cache of one run, never changed but by the
// collector's clearing, which empties the cache.
struct PyTransformationOutput : frame::ClassDef<PyTransformationOutput, "PyTransformationOutput", frame::kGuarded> {
  using Content = tessaro_transpiler::TransformationOutput;
  static constexpr bool read_only = true;
  static int traverse(const Content& output, frame::Visitor visit) noexcept;
  static tessaro_transpiler::AnalysisManager clear(Content& output) noexcept;
};
struct PyTransformationRecord : frame::ClassDef<PyTransformationRecord, "PyTransformationRecord", frame::kGuarded> {
  using Content = tessaro_transpiler::TransformationRecord;
  static constexpr bool read_only = true;
};
// The analysis cache held by value: a copy of the map it was made from, its values shared.
struct PyPassContext : frame::ClassDef<PyPassContext, "PyPassContext", frame::kSubclassable> {
  using Constructor = frame::Def<"PyPassContext()">;
  using Content = tessaro_transpiler::AnalysisManager;
  static int traverse(const Content& cache, frame::Visitor visit) noexcept;
  static Content clear(Content& cache) noexcept;
};
struct PyTransformationPass : frame::ClassDef<PyTransformationPass, "PyTransformationPass", frame::kSubclassable>,
                              PassBaseClass {
  using Constructor = frame::Def<"PyTransformationPass(*args, **kwargs)">;
};
struct PyAnalysisPass : frame::ClassDef<PyAnalysisPass, "PyAnalysisPass", frame::kSubclassable>,
                        PassBaseClass {
  using Constructor = frame::Def<"PyAnalysisPass(*args, **kwargs)">;
};
struct PyControlFlowPass : frame::ClassDef<PyControlFlowPass, "PyControlFlowPass", frame::kSubclassable>,
                           PassBaseClass {
  using Constructor = frame::Def<"PyControlFlowPass(*args, **kwargs)">;
};
// What a Python control-flow pass chooses: a branch name and the steps that run next (shared
// handles), never changed.
struct PyControlFlowPlan : frame::ClassDef<PyControlFlowPlan, "PyControlFlowPlan"> {
  using Constructor = frame::Def<"PyControlFlowPlan(name, steps)">;
  using Content = tessaro_transpiler::ControlFlowBranch;
  static constexpr bool read_only = true;
  static int traverse(const Content& plan, frame::Visitor visit) noexcept;
  static std::vector<tessaro_transpiler::PipelineStep> clear(Content& plan) noexcept;  // keeps the name
};
// A named step list held by value; `add` and `clear` change it under an exclusive borrow.
struct PyPipeline : frame::ClassDef<PyPipeline, "PyPipeline", frame::kSubclassable> {
  using Constructor = frame::Def<"PyPipeline(name, steps)">;
  using Content = tessaro_transpiler::Pipeline;
  static int traverse(const Content& pipeline, frame::Visitor visit) noexcept;
  static Content clear(Content& pipeline);  // keeps the name
};
// Every entry class holds one library entry by value, of its own kind for the six variant classes.
struct PassEntryClass {
  using Content = tessaro_transpiler::PassEntry;
  static constexpr bool read_only = true;
};
struct PyPassEntry : frame::ClassDef<PyPassEntry, "PyPassEntry", frame::kSubclassable>, PassEntryClass {};
struct PyCompositePass : frame::ClassDef<PyCompositePass, "PyCompositePass", frame::kSubclassable>,
                         PassBaseClass {
  using Constructor = frame::Def<"PyCompositePass(*args, **kwargs)">;
};
struct PyMetaAnalysisPass : frame::ClassDef<PyMetaAnalysisPass, "PyMetaAnalysisPass", frame::kSubclassable>,
                            PassBaseClass {
  using Constructor = frame::Def<"PyMetaAnalysisPass(*args, **kwargs)">;
};
// The built-in analyses, each holding its library analysis by value.
struct PyCheckModelSpecsAnalysis
    : frame::ClassDef<PyCheckModelSpecsAnalysis, "PyCheckModelSpecsAnalysis", frame::kSubclassable> {
  using Constructor = frame::Def<"PyCheckModelSpecsAnalysis(specs)">;
  using Content = tessaro_transform::analysis::CheckModelSpecsAnalysis;
};
struct PyMaxBiasAnalysis : frame::ClassDef<PyMaxBiasAnalysis, "PyMaxBiasAnalysis", frame::kSubclassable> {
  using Constructor = frame::Def<"PyMaxBiasAnalysis()">;
  using Content = tessaro_transform::analysis::MaxBiasAnalysis;
};
struct PyMaxBias : frame::ClassDef<PyMaxBias, "PyMaxBias"> {
  using Content = double;
  static constexpr bool read_only = true;
};
struct PyMinValueForConstraintAnalysis
    : frame::ClassDef<PyMinValueForConstraintAnalysis, "PyMinValueForConstraintAnalysis", frame::kSubclassable> {
  using Constructor = frame::Def<"PyMinValueForConstraintAnalysis()">;
  using Content = tessaro_transform::analysis::MinValueForConstraintAnalysis;
};
struct PyMinConstraintValues : frame::ClassDef<PyMinConstraintValues, "PyMinConstraintValues"> {
  using Content = tessaro_transform::analysis::MinConstraintValues;
  static constexpr bool read_only = true;
};
struct PySpecsAnalysis : frame::ClassDef<PySpecsAnalysis, "PySpecsAnalysis", frame::kSubclassable> {
  using Constructor = frame::Def<"PySpecsAnalysis()">;
  using Content = tessaro_transform::analysis::SpecsAnalysis;
};
// The built-in transformations (the library's list, transform/transformations.hpp), each a class
// holding its library pass by value, never changed, and a class of its artifacts (`Artifact`),
// each holding its library artifact by value, never changed after creation. The three empty
// artifacts are distinct classes of one content, so an artifact's class is found from its pass,
// never from its content. An artifact object is made by `frame::Class<D>::create(artifact)`
// (`forward`, `restore()`, `deserialize`).
namespace transformations = tessaro_transform::transformation;
namespace artifacts = transformations;

template <class Artifact>
struct BuiltinArtifactClass {
  using Content = Artifact;
  static constexpr bool read_only = true;
};

struct PyBinarySpinPassArtifact
    : frame::ClassDef<PyBinarySpinPassArtifact, "PyBinarySpinPassArtifact", frame::kFirstUse>,
      BuiltinArtifactClass<transformations::binary_spin::BinarySpinPassArtifact> {};
struct PyChangeSensePassArtifact
    : frame::ClassDef<PyChangeSensePassArtifact, "PyChangeSensePassArtifact", frame::kFirstUse>,
      BuiltinArtifactClass<transformations::change_sense::ChangeSensePassArtifact> {};
struct PyEqualityConstraintsToQuadraticPenaltyArtifact
    : frame::ClassDef<PyEqualityConstraintsToQuadraticPenaltyArtifact,
                      "PyEqualityConstraintsToQuadraticPenaltyArtifact", frame::kFirstUse>,
      BuiltinArtifactClass<tessaro_transform::EmptyArtifact> {};
// Three artifact classes whose Python name is `PyArtifact`: those of the greater-equal-to-less-
// equal, the less-equal-to-equality and the integer-to-binary passes.
struct PyGeToLeConstraintsPassArtifact
    : frame::ClassDef<PyGeToLeConstraintsPassArtifact, "PyArtifact", frame::kFirstUse>,
      BuiltinArtifactClass<tessaro_transform::EmptyArtifact> {};
struct PyLeToEqConstraintsPassArtifact
    : frame::ClassDef<PyLeToEqConstraintsPassArtifact, "PyArtifact", frame::kFirstUse>,
      BuiltinArtifactClass<transformations::le_to_eq::LeToEqConstraintsArtifact> {};
struct PyIntegerToBinaryPassArtifact
    : frame::ClassDef<PyIntegerToBinaryPassArtifact, "PyArtifact", frame::kFirstUse>,
      BuiltinArtifactClass<transformations::integer_to_binary::IntegerToBinaryArtifact> {};
struct PyReduceInvertedBinaryPassArtifact
    : frame::ClassDef<PyReduceInvertedBinaryPassArtifact, "PyReduceInvertedBinaryPassArtifact", frame::kFirstUse>,
      BuiltinArtifactClass<tessaro_transform::EmptyArtifact> {};

struct PyIntegerToBinaryPass : frame::ClassDef<PyIntegerToBinaryPass, "PyIntegerToBinaryPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyIntegerToBinaryPass()">;
  using Content = transformations::integer_to_binary::IntegerToBinaryPass;
  using Artifact = PyIntegerToBinaryPassArtifact;
};
struct PyBinarySpinPass : frame::ClassDef<PyBinarySpinPass, "PyBinarySpinPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyBinarySpinPass(vtype, prefix=None)">;
  using Content = transformations::binary_spin::BinarySpinPass;
  using Artifact = PyBinarySpinPassArtifact;
};
struct PyChangeSensePass : frame::ClassDef<PyChangeSensePass, "PyChangeSensePass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyChangeSensePass(sense)">;
  using Content = transformations::change_sense::ChangeSensePass;
  using Artifact = PyChangeSensePassArtifact;
};
struct PyEqualityConstraintsToQuadraticPenaltyPass
    : frame::ClassDef<PyEqualityConstraintsToQuadraticPenaltyPass, "PyEqualityConstraintsToQuadraticPenaltyPass",
                      frame::kSubclassable> {
  using Constructor = frame::Def<"PyEqualityConstraintsToQuadraticPenaltyPass(penalty_scaling)">;
  using Content = transformations::eq_constr_to_quad_pen::EqualityConstraintsToQuadraticPenaltyPass;
  using Artifact = PyEqualityConstraintsToQuadraticPenaltyArtifact;
};
struct PyGeToLeConstraintsPass
    : frame::ClassDef<PyGeToLeConstraintsPass, "PyGeToLeConstraintsPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyGeToLeConstraintsPass()">;
  using Content = transformations::ge_to_le::GeToLeConstraintsPass;
  using Artifact = PyGeToLeConstraintsPassArtifact;
};
struct PyLeToEqConstraintsPass
    : frame::ClassDef<PyLeToEqConstraintsPass, "PyLeToEqConstraintsPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyLeToEqConstraintsPass()">;
  using Content = transformations::le_to_eq::LeToEqConstraintsPass;
  using Artifact = PyLeToEqConstraintsPassArtifact;
};
struct PyReduceInvertedBinaryPass
    : frame::ClassDef<PyReduceInvertedBinaryPass, "PyReduceInvertedBinaryPass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyReduceInvertedBinaryPass()">;
  using Content = transformations::reduce_inverted_bin::ReduceInvertedBinaryPass;
  using Artifact = PyReduceInvertedBinaryPassArtifact;
};
// The library's if-else pass held by value, never changed but by the collector's clearing; its
// condition (a Python callable) is shared with every step made from the object.
struct PyIfElsePass : frame::ClassDef<PyIfElsePass, "PyIfElsePass", frame::kSubclassable> {
  using Constructor = frame::Def<"PyIfElsePass(condition, then, otherwise, name)">;
  using Content = tessaro_transform::control_flow::ifelse::IfElsePass;
  static constexpr bool read_only = true;
  static int traverse(const Content& pass, frame::Visitor visit) noexcept;
  // Keeps the name; the branches become empty and the condition None (so a run fails).
  static Content clear(Content& pass);
};
// The two ready-made pipelines, each holding the library pipeline it was made with.
struct PyToUnconstrainedBinaryPipeline
    : frame::ClassDef<PyToUnconstrainedBinaryPipeline, "PyToUnconstrainedBinaryPipeline", frame::kSubclassable> {
  using Constructor = frame::Def<"PyToUnconstrainedBinaryPipeline(penalty_scaling)">;
  using Content = tessaro_transpiler::Pipeline;
  static constexpr bool read_only = true;
};
struct PyToBinaryMinimizationPipeline
    : frame::ClassDef<PyToBinaryMinimizationPipeline, "PyToBinaryMinimizationPipeline", frame::kSubclassable> {
  using Constructor = frame::Def<"PyToBinaryMinimizationPipeline()">;
  using Content = tessaro_transpiler::Pipeline;
  static constexpr bool read_only = true;
};
struct PyPassEntry_Transform : frame::ClassDef<PyPassEntry_Transform, "PyPassEntry_Transform", kWithPassEntry>, PassEntryClass {
  using Constructor = frame::Def<"PyPassEntry_Transform(pass_id, pass_name, artifact)">;
  using Base = PyPassEntry;
};
struct PyPassEntry_Analysis : frame::ClassDef<PyPassEntry_Analysis, "PyPassEntry_Analysis", kWithPassEntry>, PassEntryClass {
  using Constructor = frame::Def<"PyPassEntry_Analysis(pass_name)">;
  using Base = PyPassEntry;
};
struct PyPassEntry_MetaAnalysis
    : frame::ClassDef<PyPassEntry_MetaAnalysis, "PyPassEntry_MetaAnalysis", kWithPassEntry>, PassEntryClass {
  using Constructor = frame::Def<"PyPassEntry_MetaAnalysis(pass_name)">;
  using Base = PyPassEntry;
};
struct PyPassEntry_Pipeline : frame::ClassDef<PyPassEntry_Pipeline, "PyPassEntry_Pipeline", kWithPassEntry>, PassEntryClass {
  using Constructor = frame::Def<"PyPassEntry_Pipeline(name, record)">;
  using Base = PyPassEntry;
};
struct PyPassEntry_ControlFlow : frame::ClassDef<PyPassEntry_ControlFlow, "PyPassEntry_ControlFlow", kWithPassEntry>, PassEntryClass {
  using Constructor = frame::Def<"PyPassEntry_ControlFlow(pass_name, name, record)">;
  using Base = PyPassEntry;
};
struct PyPassEntry_Composite : frame::ClassDef<PyPassEntry_Composite, "PyPassEntry_Composite", kWithPassEntry>, PassEntryClass {
  using Constructor = frame::Def<"PyPassEntry_Composite(pass_id, pass_name, artifact)">;
  using Base = PyPassEntry;
};
// The variant class of each kind of entry (an alternative of `PassEntry`): `PyPassEntry_` and the
// kind's name.
template <class Alternative>
struct EntryClassOf;
#define TESSARO_PASS_ENTRY_CLASS(kind, ...) \
  template <>                               \
  struct EntryClassOf<tessaro_transpiler::PassEntry::kind> : std::type_identity<PyPassEntry_##kind> {};
TESSARO_PASS_ENTRY_KINDS(TESSARO_PASS_ENTRY_CLASS)
#undef TESSARO_PASS_ENTRY_CLASS
template <class Alternative>
using EntryClass = typename EntryClassOf<Alternative>::type;
struct PyErasedArtifact : frame::ClassDef<PyErasedArtifact, "PyErasedArtifact", frame::kFirstUse> {
  using Content = tessaro_transpiler::ErasedArtifact;
  static constexpr bool read_only = true;
};
// The artifact of a Python transformation or composite pass, as `restore()` gives it: no
// constructor, no members.
struct PyTransformationPassAdapterArtifact
    : frame::ClassDef<PyTransformationPassAdapterArtifact, "PyTransformationPassAdapterArtifact", frame::kFirstUse> {
  using Content = AdapterArtifact;
  static constexpr bool read_only = true;
  static int traverse(const Content& artifact, frame::Visitor visit) noexcept;
  static HeldObject clear(Content& artifact) noexcept;  // the object becomes None
};
}  // namespace tessaro_python::transform

// A pipeline comes back as a plain PyPipeline (the ready-made pipelines' classes hold one too);
// the other contents name their class through the module's class list (python/classes.hpp).
namespace tessaro_python::frame {
template <>
struct ClassOf<tessaro_transpiler::Pipeline> : std::type_identity<transform::PyPipeline> {};
}  // namespace tessaro_python::frame

namespace tessaro_python::transform {

// The classes of the library's built-in transformations in the library's order (its list in
// transform/transformations.hpp): `TransformationClasses<F>` is `F<PyBinarySpinPass, ...,
// PyReduceInvertedBinaryPass>`. Everything the binding keeps per built-in transformation (the
// pass union's classes, the objects made from steps, `restore()`'s attempts) is made from it, so
// a transformation added to the library's list without a class here does not compile.
template <template <class...> class F, class List = transformations::Transformations>
struct WithTransformationClasses;
template <template <class...> class F, class... P>
struct WithTransformationClasses<F, tessaro_transform::TransformationList<P...>> {
  static_assert((frame::HasClass<P> && ...), "each transformation is held by one class of the module");
  using type = F<typename frame::ClassOf<P>::type...>;
};
template <template <class...> class F>
using TransformationClasses = typename WithTransformationClasses<F>::type;

}  // namespace tessaro_python::transform
