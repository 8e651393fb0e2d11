// The pass context: the analysis cache of a run as Python sees it, and the two kinds of result
// that Python-written passes leave in it. The library keeps those results type-erased in its map
// (it never includes Python.h); here they are two value types, each holding one strong reference,
// so that a typed read tells an analysis result from a meta-analysis result.
//
//   store_analysis_result(cache, key, object);   // what a Python analysis pass returned
//   PyObject* ctx = context_object(cache);        // a new PyPassContext over a copy of the map
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <utility>

#include "python/frame/collect.hpp"
#include "python/frame/py_ref.hpp"
#include "transform/analysis/check_model_specs.hpp"
#include "transform/analysis/min_val_in_constr.hpp"
#include "transpiler/analysis.hpp"
#include "types/specs.hpp"

namespace tessaro_python::transform {

// One strong reference to a Python object, held by a library value. The reference is dropped
// under the interpreter lock: at once on a thread that holds it, otherwise once a thread does (the
// last copy of a map may go on any thread).
class HeldObject {
 public:
  explicit HeldObject(frame::PyRef object) noexcept : object_(object.release()) {}
  HeldObject(const HeldObject&) = delete;
  HeldObject& operator=(const HeldObject&) = delete;
  HeldObject(HeldObject&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  HeldObject& operator=(HeldObject&&) = delete;
  ~HeldObject();

  PyObject* get() const noexcept { return object_; }
  // Exchanges the two references (neither is released here).
  void swap(HeldObject& other) noexcept { std::swap(object_, other.object_); }

 private:
  PyObject* object_;
};

// What a Python analysis pass (or a Python composite pass) stored under its key.
struct PyAnalysisResult {
  HeldObject object;
};

// What a Python meta-analysis pass stored under its key.
struct PyMetaAnalysisResult {
  HeldObject object;
};

// Stores a new reference to `object` under `key`, replacing what the key held.
void store_analysis_result(tessaro_transpiler::AnalysisManager& cache, std::string key, PyObject* object);
void store_meta_analysis_result(tessaro_transpiler::AnalysisManager& cache, std::string key, PyObject* object);

// The Python form of a built-in analysis result (`require_analysis` and the analyses' `run`): a new
// `PyModelSpecs`, a new `PyMaxBias`, None for a passed check, a new `PyMinConstraintValues`; null
// with the error set.
PyObject* result_object(tessaro_types::Specs specs);
PyObject* result_object(double max_bias);
PyObject* result_object(tessaro_transform::analysis::SpecsCheckPassed);
PyObject* result_object(tessaro_transform::analysis::MinConstraintValues values);

// A new `PyPassContext` over a copy of `cache` (its keys copied, its values shared), or null with
// the error set.
PyObject* context_object(const tessaro_transpiler::AnalysisManager& cache);

// Visits the Python objects of the cache's two Python kinds whose values no other map shares (a
// value held by several maps is visited by none), as the cycle collector's traversal asks: stops
// at the first non-zero result of `visit` and returns it.
int visit_python_results(const tessaro_transpiler::AnalysisManager& cache, frame::Visitor visit) noexcept;

}  // namespace tessaro_python::transform
