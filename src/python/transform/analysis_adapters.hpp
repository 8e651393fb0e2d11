// The adapters of the Python-written passes that leave no artifact: analysis, meta-analysis and
// control flow. Each reads its pass object once, when its step is made (adapter.hpp), in the order
// of its fields, and calls the object's `_run` on every execution of the step:
//
//   PyAnalysisPassAdapter      name(), requires(), provides() (one key)  `_run(model, ctx)`, any result
//   PyMetaAnalysisPassAdapter  name(), provides() (one key)              `_run(passes)`, any result
//   PyControlFlowPassAdapter   name(), requires(), invalidates(),        `_run(model, ctx)`, a
//                              provides() (a list)                       `PyControlFlowPlan`
//
// An analysis result is stored as a Python analysis result, a meta-analysis result as a Python
// meta-analysis result (context.hpp); a control-flow pass's plan gives the branch name and the
// steps that run next. `passes` is a new list of the steps from the meta-analysis step itself to
// the end of its list, turned back into Python objects; a step without a Python form ends the step
// with its Compilation error. A Python exception ends it as `WithCause` (adapter.hpp).
// Each adapter shows the collector its reference to the pass object (frame/collect.hpp).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "transpiler/step.hpp"

namespace tessaro_python::transform {

// The step of a new adapter of `object`, or the error of reading it (thrown).
tessaro_transpiler::PipelineStep analysis_adapter_step(PyObject* object);
tessaro_transpiler::PipelineStep meta_analysis_adapter_step(PyObject* object);
tessaro_transpiler::PipelineStep control_flow_adapter_step(PyObject* object);

}  // namespace tessaro_python::transform
