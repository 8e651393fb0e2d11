#include "python/errors/conversion.hpp"

#include <memory>
#include <optional>

#include "python/errors/captured.hpp"

namespace tessaro_python::errors {
namespace {

using tessaro_error::ErrorKind;
using E = ExceptionClass;

// The class of each kind; none for IndexOutOfBounds (an IndexError) and for `WithCause`, which
// takes the class of its inner error.
constexpr std::optional<ExceptionClass> class_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::DifferentEnvironments:
      return E::PyDifferentEnvsError;
    case ErrorKind::VariableExists:
      return E::PyVariableExistsError;
    case ErrorKind::VariableNotExisting:
      return E::PyVariableNotExistingError;
    case ErrorKind::VariableNameInvalid:
      return E::PyVariableNamesError;
    case ErrorKind::ConstraintNameInvalid:
      return E::PyIllegalConstraintNameError;
    case ErrorKind::InvalidBounds:
      return E::PyVariableCreationError;
    case ErrorKind::InvalidInversion:
      return E::PyUnsupportedOperationError;
    case ErrorKind::Compression:
      return E::PyCompressionError;
    case ErrorKind::Decoding:
      return E::PyDecodeError;
    case ErrorKind::Formatter:
      return E::PyTessaroError;
    case ErrorKind::UnsupportedOperation:
      return E::PyUnsupportedOperationError;
    case ErrorKind::Internal:
      return E::PyTessaroError;
    case ErrorKind::Dtype:
      return E::PySampleColCreationError;
    case ErrorKind::Computation:
      return E::PyComputationError;
    case ErrorKind::NoConstraintForKey:
      return E::PyNoConstraintForKeyError;
    case ErrorKind::DuplicateConstraintName:
      return E::PyDuplicateConstraintNameError;
    case ErrorKind::ModelNotQuadratic:
      return E::PyModelNotQuadraticError;
    case ErrorKind::ModelNotUnconstrained:
      return E::PyModelNotUnconstrainedError;
    case ErrorKind::ModelSenseNotMinimize:
      return E::PyModelSenseNotMinimizeError;
    case ErrorKind::Vtype:
      return E::PyModelVtypeError;
    case ErrorKind::Translation:
      return E::PyTranslationError;
    case ErrorKind::IndexOutOfBounds:
      return std::nullopt;
    case ErrorKind::Evaluation:
      return E::PyEvaluationError;
    case ErrorKind::SampleIncorrectLength:
      return E::PySampleIncorrectLengthError;
    case ErrorKind::SampleUnexpectedVariable:
      return E::PySampleUnexpectedVariableError;
    case ErrorKind::SampleIncompatibleVtype:
      return E::PySampleIncompatibleVtypeError;
    case ErrorKind::VariableNames:
      return E::PyVariableNamesError;
    case ErrorKind::TransformationPass:
      return E::PyTransformationPassError;
    case ErrorKind::AnalysisPass:
      return E::PyAnalysisPassError;
    case ErrorKind::IfElsePass:
      return E::PyIfElsePassError;
    case ErrorKind::MetaAnalysisPass:
      return E::PyMetaAnalysisPassError;
    case ErrorKind::Compilation:
      return E::PyCompilationError;
    case ErrorKind::RandomSampling:
      return E::PyRandomSamplingError;
    case ErrorKind::WithCause:
      return std::nullopt;
  }
  return std::nullopt;
}

PythonException pending(const tessaro_error::TessaroError& error) {
  std::optional<ExceptionClass> cls = class_of(error.kind());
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
