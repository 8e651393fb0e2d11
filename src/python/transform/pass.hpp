// Pass objects handed over from Python, and steps handed back.
//
// `PyPass` is one object matched against the pass classes by class alone (an object of a Python
// subclass of a built-in class is that built-in pass; nothing of the object is called), in this
// order: the four built-in analyses, the built-in transformations in the library's order, the
// if-else pass, the two ready-made pipelines, `PyPipeline`, the base classes of Python-written
// passes (control flow, transformation, analysis, meta-analysis, composite: an object of a class
// deriving from several is a pass of the first), and last `Invalid`, which takes everything. A
// `PyPipeline` is taken by value (its name and a copy of its step list) under a shared borrow, so
// an exclusively borrowed one is `Invalid`.
//
//   PyPass pass = PyPass::extract(object);   // never fails
//   PipelineStep step = pass.into_step();    // a built-in value copied behind a new handle
//
// A list of passes is taken as a sequence (`PassList`: a str is refused, any element matches) and
// converted in its order by `into_steps`, the first failure ending the conversion with its error.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "python/args/arg_union.hpp"
#include "python/args/elementary.hpp"
#include "python/frame/py_ref.hpp"
#include "python/transform/transform.hpp"
#include "transpiler/pipeline.hpp"
#include "transpiler/step.hpp"

namespace tessaro_python::transform {

using tessaro_transpiler::Pipeline;
using tessaro_transpiler::PipelineStep;

class PyPass {
 public:
  static PyPass extract(PyObject* object);

  // The step of the matched pass. `Invalid` raises TypeError "Invalid pass object of type
  // '{module}.{name}'. Expected \nPass/AnalysisPass/TransformationPass/ControlFlowPass." (thrown
  // as the pending Python error).
  PipelineStep into_step() const;

 private:
  // The position of the matched alternative in the order above (pass.cpp), `Invalid` last.
  using Alternative = std::uint8_t;

  PyPass(Alternative alternative, frame::PyRef object, std::optional<Pipeline> pipeline)
      : alternative_(alternative), object_(std::move(object)), pipeline_(std::move(pipeline)) {}

  Alternative alternative_;
  frame::PyRef object_;
  std::optional<Pipeline> pipeline_;
};

// One pass object: any object.
struct PassArg {
  using Payload = PyPass;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    out.emplace(PyPass::extract(object));
    return true;
  }
};

using PassList = args::Seq<PassArg>;

// The steps of `passes` in order; the first that cannot be made ends the conversion with its error.
std::vector<PipelineStep> into_steps(const std::vector<PyPass>& passes);

// A `PyPipeline` (taken by value) or else a list of passes.
using PipelineOrPassVec =
    args::ArgUnion<"PipelineOrPassVec", args::Alt<"Pipeline", args::Instance<PyPipeline>>, args::Alt<"PassVec", PassList>>;

// A pipeline's own steps (its name dropped, no nested step made), or the steps of the passes.
std::vector<PipelineStep> into_steps(PipelineOrPassVec::Payload steps);

// A new Python object of the step's pass: a built-in pass, analysis or if-else pass as a new object
// of its class holding a copy (the if-else condition shared), a pipeline as a new `PyPipeline`. Any other pass is the Compilation error
// "cannot convert {kind} pass '{name}' to a python pass." (thrown).
frame::PyRef pipeline_step_to_pypass(const PipelineStep& step);

struct FromSteps {
  // A new list of the steps' objects, in order; the first failure is thrown.
  static frame::PyRef to_pypasses(std::span<const PipelineStep> steps);
};

}  // namespace tessaro_python::transform
