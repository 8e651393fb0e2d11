#include "python/errors/conversion.hpp"

#include <array>
#include <memory>
#include <optional>

#include "python/errors/captured.hpp"

namespace tessaro_python::errors {
namespace {

using tessaro_error::ErrorKind;
using E = ExceptionClass;

// The class of each kind, in the kinds' order; no class: IndexError (and `WithCause`, which
// takes the class of its inner error).
constexpr std::array<std::optional<ExceptionClass>, tessaro_error::kNumErrorKinds> kClassOfKind = {
    E::PyDifferentEnvsError,              // DifferentEnvironments
    E::PyVariableExistsError,             // VariableExists
    E::PyVariableNotExistingError,        // VariableNotExisting
    E::PyVariableNamesError,              // VariableNameInvalid
    E::PyIllegalConstraintNameError,      // ConstraintNameInvalid
    E::PyVariableCreationError,           // InvalidBounds
    E::PyUnsupportedOperationError,       // InvalidInversion
    E::PyCompressionError,                // Compression
    E::PyDecodeError,                     // Decoding
    E::PyTessaroError,                    // Formatter
    E::PyUnsupportedOperationError,       // UnsupportedOperation
    E::PyTessaroError,                    // Internal
    E::PySampleColCreationError,          // Dtype
    E::PyComputationError,                // Computation
    E::PyNoConstraintForKeyError,         // NoConstraintForKey
    E::PyDuplicateConstraintNameError,    // DuplicateConstraintName
    E::PyModelNotQuadraticError,          // ModelNotQuadratic
    E::PyModelNotUnconstrainedError,      // ModelNotUnconstrained
    E::PyModelSenseNotMinimizeError,      // ModelSenseNotMinimize
    E::PyModelVtypeError,                 // Vtype
    E::PyTranslationError,                // Translation
    std::nullopt,                         // IndexOutOfBounds
    E::PyEvaluationError,                 // Evaluation
    E::PySampleIncorrectLengthError,      // SampleIncorrectLength
    E::PySampleUnexpectedVariableError,   // SampleUnexpectedVariable
    E::PySampleIncompatibleVtypeError,    // SampleIncompatibleVtype
    E::PyVariableNamesError,              // VariableNames
    E::PyTransformationPassError,         // TransformationPass
    E::PyAnalysisPassError,               // AnalysisPass
    E::PyIfElsePassError,                 // IfElsePass
    E::PyMetaAnalysisPassError,           // MetaAnalysisPass
    E::PyCompilationError,                // Compilation
    E::PyRandomSamplingError,             // RandomSampling
    std::nullopt,                         // WithCause
};
static_assert(static_cast<std::size_t>(ErrorKind::WithCause) + 1 == tessaro_error::kNumErrorKinds);

PythonException pending(const tessaro_error::TessaroError& error) {
  std::optional<ExceptionClass> cls = kClassOfKind[static_cast<std::size_t>(error.kind())];
  std::string text = error.plain_text();
  if (!cls) return PythonException::index_error(std::move(text));
  return PythonException(*cls, std::move(text));
}

}  // namespace

PythonException to_python_exception(tessaro_error::TessaroError error) {
  if (error.kind() != ErrorKind::WithCause) return pending(error);

  // The inner error's text makes the message; the captured exception becomes the cause.
  PythonException inner = to_python_exception(*error.inner());
  auto* cause = static_cast<PyObject*>(error.exception().release());
  Attached attached;
  PyObject* exception = std::move(inner).build();
  if (cause != nullptr) {
    PyException_SetCause(exception, cause);  // takes over `cause`; sets __suppress_context__
  }
  return PythonException::built(exception);
}

}  // namespace tessaro_python::errors
