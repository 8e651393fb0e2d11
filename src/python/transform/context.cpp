// `PyPassContext()` and `require_analysis(key)`; the result classes `PyMaxBias` (`val`) and
// `PyMinConstraintValues` (`vals`). Nothing here runs guarded: a failed read is the library's
// Compilation error "missing analysis pass '{key}'", raised as its class.
#include "python/transform/context.hpp"

#include <string_view>

#include "python/args/elementary.hpp"
#include "python/classes.hpp"
#include "python/errors/captured.hpp"
#include "python/frame/bind.hpp"
#include "python/specs/specs.hpp"
#include "python/transform/transform.hpp"

namespace tessaro_python::transform {

namespace analysis = tessaro_transform::analysis;
using tessaro_transpiler::AnalysisManager;

HeldObject::~HeldObject() { errors::release_reference(object_); }

void store_analysis_result(AnalysisManager& cache, std::string key, PyObject* object) {
  cache.insert(std::move(key), PyAnalysisResult{HeldObject(frame::PyRef::borrow(object))});
}

void store_meta_analysis_result(AnalysisManager& cache, std::string key, PyObject* object) {
  cache.insert(std::move(key), PyMetaAnalysisResult{HeldObject(frame::PyRef::borrow(object))});
}

PyObject* result_object(tessaro_types::Specs specs) { return frame::to_python(std::move(specs)); }
PyObject* result_object(double max_bias) { return frame::Class<PyMaxBias>::create(max_bias); }
PyObject* result_object(analysis::SpecsCheckPassed) { Py_RETURN_NONE; }
PyObject* result_object(analysis::MinConstraintValues values) { return frame::to_python(std::move(values)); }

PyObject* context_object(const AnalysisManager& cache) { return frame::Class<PyPassContext>::create(cache); }

int visit_python_results(const AnalysisManager& cache, frame::Visitor visit) noexcept {
  auto sole = [&](const auto& result, long holders) { return holders == 1 ? visit(result.object.get()) : 0; };
  if (int stop = cache.visit_values<PyAnalysisResult>(sole)) return stop;
  return cache.visit_values<PyMetaAnalysisResult>(sole);
}

namespace {

AnalysisManager new_context() { return AnalysisManager(); }

// The result of analysis A under its key, copied into its Python form.
template <class A>
PyObject* builtin_result(const AnalysisManager& cache) {
  using Result = typename A::result_type;
  return result_object(Result(cache.fetch<Result>(A::kKey)));
}

// The four built-in keys, compared byte for byte, read their own kinds; any other key is a Python
// analysis result, else a Python meta-analysis result, returned as the very object stored.
PyObject* require_analysis(const AnalysisManager& cache, std::string_view key) {
  if (key == analysis::SpecsAnalysis::kKey) return builtin_result<analysis::SpecsAnalysis>(cache);
  if (key == analysis::MaxBiasAnalysis::kKey) return builtin_result<analysis::MaxBiasAnalysis>(cache);
  if (key == analysis::CheckModelSpecsAnalysis::kKey) return builtin_result<analysis::CheckModelSpecsAnalysis>(cache);
  if (key == analysis::MinValueForConstraintAnalysis::kKey) {
    return builtin_result<analysis::MinValueForConstraintAnalysis>(cache);
  }
  if (const auto* result = cache.try_fetch<PyAnalysisResult>(key)) return Py_NewRef(result->object.get());
  return Py_NewRef(cache.fetch<PyMetaAnalysisResult>(key).object.get());
}

const frame::Block<PyPassContext, frame::Method<"require_analysis($self, key)", &require_analysis, args::StrView>,
                   frame::Constructor<&new_context>>
    context_block;

double val(const double& value) { return value; }

// A new dict on every read, in the map's order.
PyObject* vals(const analysis::MinConstraintValues& values) { return frame::dict_of(values); }

const frame::Block<PyMaxBias, frame::Getter<"val", &val>> max_bias_block;
const frame::Block<PyMinConstraintValues, frame::Getter<"vals", &vals>> min_values_block;

}  // namespace
}  // namespace tessaro_python::transform
