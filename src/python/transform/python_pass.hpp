// Transformation and composite passes written in Python, behind their adapters
// (`PyTransformationPassAdapter`, step kind Transform; `PyCompositePassAdapter`, step kind
// Composite), and their shared artifact `PyTransformationPassAdapterArtifact`: the artifact
// object `_forward` returned and the import path of the pass's class, stored in the record as a
// "PTA1" envelope under the tag "tessaro::PyTransformationPassAdapterArtifact", and mapped back
// by the pass class's `_backward` through the two backward functions registered at start-up.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <string_view>

#include "python/transform/context.hpp"
#include "transpiler/artifact.hpp"
#include "transpiler/step.hpp"

namespace tessaro_python::transform {

inline constexpr std::string_view kTransformationAdapterId = "tessaro::PyTransformationPassAdapter";
inline constexpr std::string_view kCompositeAdapterId = "tessaro::PyCompositePassAdapter";
inline constexpr std::string_view kAdapterArtifactTag = "tessaro::PyTransformationPassAdapterArtifact";

// The artifact of a Python transformation or composite pass: its pass class's import path and
// one strong reference to the artifact object.
struct AdapterArtifact {
  std::string pass_module;
  std::string pass_qualname;
  HeldObject object;
};

// The step of a `PyTransformationPass` or `PyCompositePass` object: a new adapter, which reads the
// object now (the error of the first reading that fails is thrown).
tessaro_transpiler::PipelineStep transformation_adapter_step(PyObject* object);
tessaro_transpiler::PipelineStep composite_adapter_step(PyObject* object);

// The artifact in `artifact` after its tag is checked (Compilation "artifact type mismatch: ..."):
// the envelope decoded (Decoding errors), the artifact class imported and its `deserialize`
// called (the failures of Python code as the pass's failure).
AdapterArtifact unerase_adapter_artifact(const tessaro_transpiler::ErasedArtifact& artifact);

// Registers the backward functions of the two adapters, after those of the built-in passes.
void register_adapter_backward();

}  // namespace tessaro_python::transform
