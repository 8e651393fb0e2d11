// Hooks for the pass-context and artifact tests, ahead of the runs that fill contexts: a context
// holding every kind of result, a copy taken before its source changes, and one object of each
// artifact class of the built-in transformations; for the pipeline tests, a step without a Python
// form; for the transformation benchmarks, the library's own binary-spin forward and
// integer-to-binary backward, timed inside.
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "../../bench/seconds_of.hpp"
#include "hook_classes.hpp"
#include "python/args/elementary.hpp"
#include "python/args/ser.hpp"
#include "python/ffi/capsule.hpp"
#include "python/sol/sol.hpp"
#include "python/types/enums.hpp"
#include "python/frame/frame.hpp"
#include "python/model/model.hpp"
#include "python/transform/context.hpp"
#include "transform/pipelines/to_unconstrained_binary.hpp"
#include "transform/register.hpp"
#include "transpiler/manager.hpp"
#include "transpiler/record_message.hpp"
#include "python/transform/transform.hpp"

namespace tessaro_hooks {
namespace {

namespace transform = tessaro_python::transform;
namespace model = tessaro_python::model;
namespace analysis = tessaro_transform::analysis;
namespace artifacts = tessaro_transform::transformation;
using tessaro_python::frame::PyRef;
using tessaro_transpiler::AnalysisManager;

using ModelCopy = tessaro_python::args::Adapter<model::PyModel, "", "", &model::clone_content>;

template <class A>
void run_into(AnalysisManager& cache, const A& analysis, const tessaro_core::Model& model) {
  auto result = analysis.run(model, tessaro_transpiler::PassContext(cache));
  cache.insert(std::string(A::kKey), std::move(result));
}

// Stores every (str key, object) of `dict` with `store`.
template <class Store>
bool store_all(AnalysisManager& cache, PyObject* dict, Store store) {
  if (!PyDict_Check(dict)) {
    PyErr_SetString(PyExc_TypeError, "a dict");
    return false;
  }
  PyObject *key, *value;
  Py_ssize_t at = 0;
  while (PyDict_Next(dict, &at, &key, &value)) {
    const char* text = PyUnicode_AsUTF8(key);
    if (text == nullptr) return false;
    store(cache, text, value);
  }
  return true;
}

// analysis_context(model, results, meta_results): a context holding the four built-in results of
// the model (its check against an empty specification), then the objects of `results` as Python
// analysis results and those of `meta_results` as Python meta-analysis results, by their keys.
PyObject* analysis_context(model::ModelContent copy, PyObject* results, PyObject* meta_results) {
  AnalysisManager cache;
  {
    const model::ModelRead held = copy.cell.read();
    run_into(cache, analysis::SpecsAnalysis(), *held);
    run_into(cache, analysis::MaxBiasAnalysis(), *held);
    run_into(cache, analysis::CheckModelSpecsAnalysis(tessaro_types::Specs()), *held);
    run_into(cache, analysis::MinValueForConstraintAnalysis(), *held);
  }
  if (!store_all(cache, results, &transform::store_analysis_result) ||
      !store_all(cache, meta_results, &transform::store_meta_analysis_result)) {
    return nullptr;
  }
  return transform::context_object(cache);
}

// copy_then_store(ctx, key, value): a new context over a copy of ctx's map, taken before `value`
// replaces what `key` held in ctx itself (as a Python analysis result).
PyObject* copy_then_store(PyObject* ctx, std::string key, PyObject* value) {
  using Context = frame::Class<transform::PyPassContext>;
  frame::Borrow borrow;
  AnalysisManager* cache = Context::extract_ref_mut(ctx, borrow);
  if (cache == nullptr) return nullptr;
  PyRef copy = PyRef::steal(transform::context_object(*cache));
  if (!copy) return nullptr;
  transform::store_analysis_result(*cache, std::move(key), value);
  return copy.release();
}

// visited_results(ctx): the Python results that the collector's traversal of ctx's map visits.
PyObject* visited_results(PyObject* ctx) {
  frame::SharedRef<transform::PyPassContext> cache(ctx);
  if (!cache) return nullptr;
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  const int stop = transform::visit_python_results(
      *cache,
      frame::Visitor([](PyObject* object, void* into) { return PyList_Append(static_cast<PyObject*>(into), object); },
                     list.get()));
  return stop == 0 ? list.release() : nullptr;
}

// artifacts(): (binary-spin, change-sense, integer-to-binary, le-to-eq, ge-to-le,
// reduce-inverted-binary, equality-penalty) artifacts with content where they hold any.
PyObject* all_artifacts() {
  artifacts::binary_spin::BinarySpinPassArtifact spin;
  spin.names.emplace("x", "b_x");
  spin.names.emplace("y", "b_y");
  spin.old_vtype = tessaro_types::Vtype::Spin;
  spin.new_vtype = tessaro_types::Vtype::Binary;
  artifacts::integer_to_binary::IntegerToBinaryArtifact integers;
  integers.varmap["n"].emplace("n_0", 1);
  integers.varmap["n"].emplace("n_1", 2);
  integers.varmap["n"].emplace("n_2", 5);
  integers.varmap["k"].emplace("k_0", 1);
  integers.offsetmap.emplace("n", -3);
  integers.offsetmap.emplace("k", 4);
  return frame::to_python(std::make_tuple(
      PyRef::steal(frame::Class<transform::PyBinarySpinPassArtifact>::create(std::move(spin))),
      PyRef::steal(frame::Class<transform::PyChangeSensePassArtifact>::create({true})),
      PyRef::steal(frame::Class<transform::PyIntegerToBinaryPassArtifact>::create(std::move(integers))),
      PyRef::steal(
          frame::Class<transform::PyLeToEqConstraintsPassArtifact>::create({std::vector<std::string>{"s1", "s0", ""}})),
      PyRef::steal(frame::Class<transform::PyGeToLeConstraintsPassArtifact>::create({})),
      PyRef::steal(frame::Class<transform::PyReduceInvertedBinaryPassArtifact>::create({})),
      PyRef::steal(frame::Class<transform::PyEqualityConstraintsToQuadraticPenaltyArtifact>::create({}))));
}

// with_branch(pipeline): a new PyPipeline of the pipeline's steps and then a control-flow step
// "branch" of a type of this module's own, which has no Python form.
tessaro_transpiler::Pipeline with_branch(tessaro_transpiler::Pipeline pipeline) {
  struct Branch {
    std::string_view name() const { return "branch"; }
    std::span<const std::string> requires_() const { return {}; }
    std::span<const std::string> provides() const { return {}; }
    std::span<const std::string> invalidates() const { return {}; }
    tessaro_transpiler::ControlFlowBranch run(const tessaro_core::Model&, const tessaro_transpiler::PassContext&) const {
      return {};
    }
    std::string display() const { return "branch"; }
  };
  pipeline.add_step(tessaro_transform::into_step(Branch{}));
  return pipeline;
}

// binary_spin_seconds(capsule, vtype): the seconds of the library binary-spin forward (target
// `vtype`, replaced variables kept, as `forward` runs it) on a copy of the model in the model
// capsule (`_to_capsule()[1]`), the copy made before the clock starts.
PyObject* binary_spin_seconds(frame::PyRef capsule, tessaro_types::Vtype vtype) {
  std::optional<model::ModelCell> cell =
      tessaro_python::ffi::read_capsule<model::ModelCell>(capsule.get(), "builtins.capsule.PyModel");
  if (!cell) return nullptr;
  tessaro_core::Model copy = *cell->read();
  const AnalysisManager none;
  const artifacts::binary_spin::BinarySpinPass pass(vtype);
  return PyFloat_FromDouble(seconds_of([&] { pass.forward(copy, tessaro_transpiler::PassContext(none), true); }));
}

// integer_backward_seconds(artifact_bytes, solution): the seconds of the library
// integer-to-binary backward with the artifact of those bytes (`serialize()`; the artifact class
// is no attribute of `tessaro._ts`, so this module has a type of its own for it) on a copy of the
// solution, the copy made before the clock starts.
PyObject* integer_backward_seconds(tessaro_python::args::BytesView::Payload bytes,
                                   tessaro_python::sol::SolutionCell solution) {
  using artifacts::integer_to_binary::IntegerToBinaryArtifact;
  const IntegerToBinaryArtifact artifact = IntegerToBinaryArtifact::deserialize(bytes);
  tessaro_core::solution::Solution copy = *solution.read();
  return PyFloat_FromDouble(seconds_of(
      [&] { artifacts::integer_to_binary::IntegerToBinaryPass::backward(artifact, std::move(copy)); }));
}

// unconstrained_run_seconds(capsule, penalty_scaling): the seconds of the library pass manager
// running the unconstrained-binary pipeline on a deep copy of the model in the model capsule, the
// copy made before the clock starts.
PyObject* unconstrained_run_seconds(frame::PyRef capsule, double penalty_scaling) {
  std::optional<model::ModelCell> cell =
      tessaro_python::ffi::read_capsule<model::ModelCell>(capsule.get(), "builtins.capsule.PyModel");
  if (!cell) return nullptr;
  tessaro_core::Model copy = cell->read()->deep_clone();
  const tessaro_transpiler::PassManager manager = tessaro_transpiler::PassManager().add_pipeline(
      tessaro_transform::pipelines::ToUnconstrainedBinaryPipeline::create(penalty_scaling));
  return PyFloat_FromDouble(seconds_of([&] { manager.run(std::move(copy)); }));
}

// record_backward_seconds(record_bytes, solution): the seconds of the library backward of the
// record of those bytes on a copy of the solution, the copy made before the clock starts. This
// module holds a backward registry of its own, filled here.
PyObject* record_backward_seconds(tessaro_python::args::BytesView::Payload bytes,
                                  tessaro_python::sol::SolutionCell solution) {
  tessaro_transform::register_backward();
  const tessaro_transpiler::TransformationRecord record =
      tessaro_transpiler::decode_transformation_record(tessaro_python::args::read_container(bytes));
  tessaro_core::solution::Solution copy = *solution.read();
  return PyFloat_FromDouble(seconds_of([&] { record.backward(std::move(copy)); }));
}

const frame::Block<PyHook,
                   frame::Method<"with_branch(pipeline)", &with_branch,
                                 tessaro_python::args::Instance<transform::PyPipeline>>,
                   frame::Method<"binary_spin_seconds(capsule, vtype)", &binary_spin_seconds,
                                 tessaro_python::ffi::Capsule, tessaro_python::args::Instance<tessaro_python::types::PyVtype>>,
                   frame::Method<"integer_backward_seconds(artifact_bytes, solution)", &integer_backward_seconds,
                                 tessaro_python::args::BytesView, tessaro_python::args::Instance<tessaro_python::sol::PySolution>>,
                   frame::Method<"analysis_context(model, results, meta_results)", &analysis_context, ModelCopy,
                                 frame::Object, frame::Object>,
                   frame::Method<"copy_then_store(ctx, key, value)", &copy_then_store, frame::Object,
                                 tessaro_python::args::Str, frame::Object>,
                   frame::Method<"visited_results(ctx)", &visited_results, frame::Object>,
                   frame::Method<"artifacts()", &all_artifacts>,
                   frame::Method<"unconstrained_run_seconds(capsule, penalty_scaling)", &unconstrained_run_seconds,
                                 tessaro_python::ffi::Capsule, tessaro_python::args::F64>,
                   frame::Method<"record_backward_seconds(record_bytes, solution)", &record_backward_seconds,
                                 tessaro_python::args::BytesView, tessaro_python::args::Instance<tessaro_python::sol::PySolution>>>
    transform_block;

}  // namespace
}  // namespace tessaro_hooks
