// The class table: the fixed settings of the module's 78 classes.
#include "python/frame/class_table.hpp"

#include <array>
#include <utility>

namespace tessaro_python::frame {
namespace {

// Builds, at compile time, one row of fixed settings per class and one state object per row. The
// rows are first written out without the guard setting; with_guard then copies them and switches
// it on for the classes listed in kGuarded, which gives kRows. class_table hands out a view of
// kRows, and make_states makes class_states from the same rows. A class is found by position, so
// the row order, the ClassId values and the state order must stay in step.
constexpr std::int16_t kObject = -1;
// A base is given as the position of its row in this table, held in a signed type so that kObject,
// at -1, can never be mistaken for a row. The six PyPassEntry_ rows name this one as their base,
// so PyPassEntry itself has to stay subclassable: CPython refuses to derive from a type that does
// not allow it.
constexpr auto kPassEntry = static_cast<std::int16_t>(ClassId::PyPassEntry);

// A class with a constructor has its text signature as doc; a class without one has an empty doc.
constexpr ClassRow row(const char* type_name, const char* doc, bool subclassable, std::uint8_t attribute,
                       BuildTime built = BuildTime::StartUp, std::int16_t base = kObject) {
  // The constructor flag is read off the doc: "PyTimer" has "" and gets false, "PyEnvironment" has
  // "PyEnvironment()\n--\n\n" and gets true. So doc must not be null, and plain help text given to
  // a class without a constructor would turn the flag on. It is independent of subclassable:
  // PyConstant may be subclassed yet has no constructor.
  return ClassRow{type_name, doc, doc[0] != '\0', subclassable, base, attribute, built};
}

// The build time comes after the attribute number in the parameters of row, so a row that names
// one must also write its attribute, which is 0 for these classes.
constexpr BuildTime kFirstUse = BuildTime::FirstUse;
// Used by the six rows whose base is PyPassEntry; they too carry attribute 0.
constexpr BuildTime kWithPassEntry = BuildTime::WithPassEntry;

// The position of a row must equal the value of its ClassId. PyUnbounded is the seventh row, so
// its ClassId has to be 6; a row inserted or moved without the same change to the enum gives the
// later classes each other's settings. Names cannot serve as keys, since three rows are called
// "builtins.PyArtifact". The start-up classes come first, with attributes 1 to 57, each one more
// than its row's position. In a doc, the signature must open with the class name and end with
// "\n--\n\n", or CPython shows it as ordinary help text.
constexpr std::array<ClassRow, kClassCount> kUnguardedRows = {
    row("builtins.PyValueSource", "", false, 1),
    row("builtins.PyVtype", "", false, 2),
    row("builtins.PySense", "", false, 3),
    row("builtins.PyCtype", "", false, 4),
    row("builtins.PyComparator", "", false, 5),
    row("builtins.PyTranslationTarget", "", false, 6),
    row("builtins.PyUnbounded", "PyUnbounded()\n--\n\n", true, 7),
    row("builtins.PyExpression", "PyExpression(env=None)\n--\n\n", true, 8),
    row("builtins.PyVariable", "PyVariable(name, vtype, bounds=None, env=None)\n--\n\n", false, 9),
    row("builtins.PyEnvironment", "PyEnvironment()\n--\n\n", false, 10),
    row("builtins.PyBounds", "PyBounds(lower=..., upper=...)\n--\n\n", false, 11),
    row("builtins.PyModel", "PyModel(name, sense, env)\n--\n\n", false, 12),
    row("builtins.PyModelMetadata", "PyModelMetadata()\n--\n\n", true, 13),
    row("builtins.PyConstraint", "PyConstraint(lhs, rhs, cmp, name=None)\n--\n\n", true, 14),
    row("builtins.PyModelSpecs",
        "PyModelSpecs(sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables)\n--\n\n",
        false, 15),
    row("builtins.PyConstraintCollection", "PyConstraintCollection()\n--\n\n", false, 16),
    row("builtins.PySolution",
        "PySolution(samples, counts, raw_energies, obj_values, feasible, constraints, variables_bounds, timing, "
        "sense, env, vtypes, tol)\n--\n\n",
        false, 17),
    row("builtins.PyTimer", "", false, 18),
    row("builtins.PyConstraintCollectionIterator", "", false, 19),
    row("builtins.PyExpressionIterator", "", false, 20),
    row("builtins.PyConstant", "", true, 21),
    row("builtins.PyLinear", "", true, 22),
    row("builtins.PyQuadratic", "", true, 23),
    row("builtins.PyHigherOrder", "", true, 24),
    row("builtins.PyLpTranslator", "", false, 25),
    row("builtins.PyMpsTranslator", "", false, 26),
    row("builtins.PyBqmTranslator", "", false, 27),
    row("builtins.PyQuboTranslator", "", false, 28),
    row("builtins.PyQubo", "", false, 29),
    row("builtins.PyPassManager", "PyPassManager(passes)\n--\n\n", false, 30),
    row("builtins.PyTransformationOutput", "", false, 31),
    row("builtins.PyTransformationRecord", "", false, 32),
    row("builtins.PyPassContext", "PyPassContext()\n--\n\n", true, 33),
    row("builtins.PyTransformationPass", "PyTransformationPass(*args, **kwargs)\n--\n\n", true, 34),
    row("builtins.PyAnalysisPass", "PyAnalysisPass(*args, **kwargs)\n--\n\n", true, 35),
    row("builtins.PyControlFlowPass", "PyControlFlowPass(*args, **kwargs)\n--\n\n", true, 36),
    row("builtins.PyControlFlowPlan", "PyControlFlowPlan(name, steps)\n--\n\n", false, 37),
    row("builtins.PyPipeline", "PyPipeline(name, steps)\n--\n\n", true, 38),
    row("builtins.PyPassEntry", "", true, 39),
    row("builtins.PyCompositePass", "PyCompositePass(*args, **kwargs)\n--\n\n", true, 40),
    row("builtins.PyMetaAnalysisPass", "PyMetaAnalysisPass(*args, **kwargs)\n--\n\n", true, 41),
    row("builtins.PyCheckModelSpecsAnalysis", "PyCheckModelSpecsAnalysis(specs)\n--\n\n", true, 42),
    row("builtins.PyMaxBiasAnalysis", "PyMaxBiasAnalysis()\n--\n\n", true, 43),
    row("builtins.PyMaxBias", "", false, 44),
    row("builtins.PyMinValueForConstraintAnalysis", "PyMinValueForConstraintAnalysis()\n--\n\n", true, 45),
    row("builtins.PyMinConstraintValues", "", false, 46),
    row("builtins.PySpecsAnalysis", "PySpecsAnalysis()\n--\n\n", true, 47),
    row("builtins.PyIntegerToBinaryPass", "PyIntegerToBinaryPass()\n--\n\n", true, 48),
    row("builtins.PyBinarySpinPass", "PyBinarySpinPass(vtype, prefix=None)\n--\n\n", true, 49),
    row("builtins.PyChangeSensePass", "PyChangeSensePass(sense)\n--\n\n", true, 50),
    row("builtins.PyEqualityConstraintsToQuadraticPenaltyPass",
        "PyEqualityConstraintsToQuadraticPenaltyPass(penalty_scaling)\n--\n\n", true, 51),
    row("builtins.PyGeToLeConstraintsPass", "PyGeToLeConstraintsPass()\n--\n\n", true, 52),
    row("builtins.PyLeToEqConstraintsPass", "PyLeToEqConstraintsPass()\n--\n\n", true, 53),
    row("builtins.PyReduceInvertedBinaryPass", "PyReduceInvertedBinaryPass()\n--\n\n", true, 54),
    row("builtins.PyIfElsePass", "PyIfElsePass(condition, then, otherwise, name)\n--\n\n", true, 55),
    row("builtins.PyToUnconstrainedBinaryPipeline", "PyToUnconstrainedBinaryPipeline(penalty_scaling)\n--\n\n", true,
        56),
    row("builtins.PyToBinaryMinimizationPipeline", "PyToBinaryMinimizationPipeline()\n--\n\n", true, 57),
    row("builtins.PyPassEntry_Transform", "PyPassEntry_Transform(pass_id, pass_name, artifact)\n--\n\n", false, 0,
        kWithPassEntry, kPassEntry),
    row("builtins.PyPassEntry_Analysis", "PyPassEntry_Analysis(pass_name)\n--\n\n", false, 0, kWithPassEntry,
        kPassEntry),
    row("builtins.PyPassEntry_MetaAnalysis", "PyPassEntry_MetaAnalysis(pass_name)\n--\n\n", false, 0,
        kWithPassEntry, kPassEntry),
    row("builtins.PyPassEntry_Pipeline", "PyPassEntry_Pipeline(name, record)\n--\n\n", false, 0, kWithPassEntry,
        kPassEntry),
    row("builtins.PyPassEntry_ControlFlow", "PyPassEntry_ControlFlow(pass_name, name, record)\n--\n\n", false, 0,
        kWithPassEntry, kPassEntry),
    row("builtins.PyPassEntry_Composite", "PyPassEntry_Composite(pass_id, pass_name, artifact)\n--\n\n", false, 0,
        kWithPassEntry, kPassEntry),
    row("builtins.PyErasedArtifact", "", false, 0, kFirstUse),
    row("builtins.PyTransformationPassAdapterArtifact", "", false, 0, kFirstUse),
    row("builtins.PyBinarySpinPassArtifact", "", false, 0, kFirstUse),
    row("builtins.PyChangeSensePassArtifact", "", false, 0, kFirstUse),
    row("builtins.PyEqualityConstraintsToQuadraticPenaltyArtifact", "", false, 0, kFirstUse),
    row("builtins.PyArtifact", "", false, 0, kFirstUse),
    row("builtins.PyArtifact", "", false, 0, kFirstUse),
    row("builtins.PyArtifact", "", false, 0, kFirstUse),
    row("builtins.PyReduceInvertedBinaryPassArtifact", "", false, 0, kFirstUse),
    row("builtins.PyResultView", "", false, 0, kFirstUse),
    row("builtins.PyResultIterator", "", false, 0, kFirstUse),
    row("builtins.PySamplesIterator", "", false, 0, kFirstUse),
    row("builtins.PySampleView", "", false, 0, kFirstUse),
    row("builtins.PySampleIterator", "", false, 0, kFirstUse),
    row("builtins.PyTiming", "", false, 0, kFirstUse),
};

// The classes whose members run inside the panic guard.
constexpr ClassId kGuarded[] = {
    ClassId::PyUnbounded,
    ClassId::PyExpression,
    ClassId::PyVariable,
    ClassId::PyEnvironment,
    ClassId::PyBounds,
    ClassId::PyModel,
    ClassId::PyConstraint,
    ClassId::PyModelSpecs,
    ClassId::PyConstraintCollection,
    ClassId::PySolution,
    ClassId::PyTimer,
    ClassId::PyConstraintCollectionIterator,
    ClassId::PyExpressionIterator,
    ClassId::PyConstant,
    ClassId::PyLinear,
    ClassId::PyQuadratic,
    ClassId::PyHigherOrder,
    ClassId::PyLpTranslator,
    ClassId::PyMpsTranslator,
    ClassId::PyBqmTranslator,
    ClassId::PyQuboTranslator,
    ClassId::PyQubo,
    ClassId::PyPassManager,
    ClassId::PyTransformationOutput,
    ClassId::PyTransformationRecord,
    ClassId::PyResultView,
    ClassId::PyResultIterator,
    ClassId::PySamplesIterator,
    ClassId::PySampleView,
    ClassId::PySampleIterator,
    ClassId::PyTiming,
};

// Takes the array by value, so kUnguardedRows stays as written and the changed copy is returned.
constexpr std::array<ClassRow, kClassCount> with_guard(std::array<ClassRow, kClassCount> rows) {
  // Listing a class twice does no harm, and one left out, such as PyModelMetadata, keeps the
  // setting it had. As this runs in a constant expression, an id beyond the table stops the build
  // instead of writing out of bounds.
  for (ClassId id : kGuarded) rows[static_cast<std::size_t>(id)].guarded = true;
  return rows;
}

// Anything that needs the guard setting must read these rows, not kUnguardedRows.
constexpr std::array<ClassRow, kClassCount> kRows = with_guard(kUnguardedRows);

}  // namespace

// The span points into a static array, so it stays valid for the whole run; index it with a
// ClassId converted to std::size_t.
std::span<const ClassRow> class_table() noexcept { return kRows; }

namespace {

template <std::size_t... I>
constexpr std::array<ClassState, kClassCount> make_states(std::index_sequence<I...>) {
  // Expands to ClassState(kRows[0]), ClassState(kRows[1]) and so on up to kRows[77], so state and
  // row share one index.
  return {ClassState(kRows[I])...};
}

}  // namespace

// Constant-initialised, so that the member blocks and class definitions that register with a
// class at load find its state ready whatever the order of the static initialisers.
constinit std::array<ClassState, kClassCount> class_states = make_states(std::make_index_sequence<kClassCount>{});

}  // namespace tessaro_python::frame
