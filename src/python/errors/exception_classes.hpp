// The module's 37 exception classes, rooted at `PyTessaroError`. Each is created once per process,
// on first use, and handed out unchanged afterwards.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>

namespace tessaro_python::errors {

// In the order in which the module adds them; every base stands before its subclasses.
enum class ExceptionClass : std::uint8_t {
  PyTessaroError,
  PyUnsupportedOperationError,
  PyCompressionError,
  PyInternalPanicError,
  PyComputationError,
  PyDuplicateConstraintNameError,
  PyVariableOutOfRangeError,
  PyVariableExistsError,
  PyVariableNotExistingError,
  PyVariableCreationError,
  PyVariablesFromDifferentEnvsError,
  PyDifferentEnvsError,
  PyNoActiveEnvironmentFoundError,
  PyMultipleActiveEnvironmentsError,
  PyDecodeError,
  PyIllegalConstraintNameError,
  PyTranslationError,
  PyModelNotQuadraticError,
  PyModelNotUnconstrainedError,
  PyModelSenseNotMinimizeError,
  PyModelVtypeError,
  PyVariableNamesError,
  PyEvaluationError,
  PySolutionTranslationError,
  PySampleIncorrectLengthError,
  PySampleUnexpectedVariableError,
  PySampleIncompatibleVtypeError,
  PyStartCannotBeInferredError,
  PySampleColCreationError,
  PyNoConstraintForKeyError,
  PyTransformationError,
  PyTransformationPassError,
  PyAnalysisPassError,
  PyIfElsePassError,
  PyMetaAnalysisPassError,
  PyCompilationError,
  PyRandomSamplingError,
};

inline constexpr std::size_t kExceptionClassCount = static_cast<std::size_t>(ExceptionClass::PyRandomSamplingError) + 1;

const char* exception_class_name(ExceptionClass cls) noexcept;

// The class as a borrowed reference, created on the first call (the interpreter lock held). A
// class that cannot be created is the fault "Failed to initialize new exception type.: {}" with
// the interpreter's error.
PyObject* exception_class(ExceptionClass cls);

// A new exception class, as every class above is made; a failure is the fault above.
PyObject* create_exception_class(const char* qualified_name, const char* doc, PyObject* base);

// Adds the 37 classes to the module in their order; false with the error set.
bool add_exception_classes(PyObject* module);

// For another extension module of this project that raises the very classes of `tessaro._ts`
// (the test hooks): takes the classes from the attributes of `module` instead of creating its
// own. False with the error set.
bool adopt_exception_classes(PyObject* module);

}  // namespace tessaro_python::errors
