// The module's exception classes, one row each, in the order in which the module adds them
// (every base stands before its subclasses):
//   X(name, base, doc)
// `base` is another class of the list, or `Exception`; `doc` is the docstring, or nullptr for
// none. The class is `builtins.errors.{name}`. Adding a class is adding its row.
#pragma once

// Applies the caller's X to each exception class in turn, so a table built from it has one entry
// per class in list order. PyTessaroError alone derives from Exception directly;
// PyTranslationError, PySolutionTranslationError and PyTransformationError group narrower classes,
// so Python code that catches one of them catches its subclasses too. A row placed above its base
// stops the build at the static_assert in exception_classes.cpp. The list is one logical line:
// each row but the last ends in a backslash, and a // comment inside it would swallow the rows
// that follow. Adjacent string literals join into one docstring, and commas inside them do not
// split the arguments.
#define TESSARO_EXCEPTION_CLASSES(X) \
  X(PyTessaroError, Exception, "The based Tessaro error type.") \
  X(PyUnsupportedOperationError, PyTessaroError, "Raised when an operation is used on an unsupported type.") \
  X(PyCompressionError, PyTessaroError, "Raised when an error occurred during the compression step of encoding.") \
  X(PyInternalPanicError, PyTessaroError, "Raised when an internal and unrecoverable error occurred.") \
  X(PyComputationError, PyTessaroError, "Raised when an error occurred in an internal computation.") \
  X(PyDuplicateConstraintNameError, PyTessaroError, "Raised when a duplicate constraint name is used.") \
  X(PyVariableOutOfRangeError, PyTessaroError, \
    "Raised when a variable referenced in an expression is out of bounds for the environment.\n\n" \
    "This error typically occurs when querying coefficients (linear, quadratic,\n" \
    "or higher-order) from an `Expression` using a `Variable` whose index does not\n" \
    "exist in the environment's internal registry.\n\n" \
    "This may happen if:\n" \
    "    - A variable is used from a different environment\n" \
    "    - A variable was removed or never registered properly\n" \
    "    - A raw index or tuple refers to a non-existent variable ID") \
  X(PyVariableExistsError, PyTessaroError, \
    "Raised when trying to create a variable with a name that already exists.\n\n" \
    "Variable names must be unique within an `Environment`. Attempting to redefine\n" \
    "a variable with the same name will raise this exception.") \
  X(PyVariableNotExistingError, PyTessaroError, "Raised when trying to get a variable with a name that does not exist.") \
  X(PyVariableCreationError, PyTessaroError, \
    "Raised when an error occurs during the creation of a variable.\n\n" \
    "For example, binary and spin variables cannot be created with bounds.") \
  X(PyVariablesFromDifferentEnvsError, PyTessaroError, \
    "Raised when multiple variables from different environments are used together.\n\n" \
    "All variables in an expression or constraint must belong to the same\n" \
    "`Environment`. Mixing across environments is disallowed to ensure consistency.") \
  X(PyDifferentEnvsError, PyTessaroError, \
    "Raised when two incompatible environments are passed to a model or operation.\n\n" \
    "Unlike `VariablesFromDifferentEnvsError`, this error may occur at the model level\n" \
    "or in structural operations that require consistency across multiple environments.") \
  X(PyNoActiveEnvironmentFoundError, PyTessaroError, \
    "Raised when a variable or expression is created without an active environment context.\n\n" \
    "This typically happens when not using `with Environment(): ...` and no environment\n" \
    "was explicitly provided.") \
  X(PyMultipleActiveEnvironmentsError, PyTessaroError, \
    "Raised when multiple environments are active simultaneously.\n\n" \
    "This is a logic error, since `tessaro` only supports one active environment\n" \
    "at a time. This is enforced to maintain clarity and safety.") \
  X(PyDecodeError, PyTessaroError, \
    "Raised when decoding or deserialization of binary data fails.\n\n" \
    "This can occur if the encoded data is corrupted, incompatible, or not generated\n" \
    "by `.encode()`.") \
  X(PyIllegalConstraintNameError, PyTessaroError, "Raised when a constraint is tried to be created with an illegal name.") \
  X(PyTranslationError, PyTessaroError, "Raised when an error occurred during translation.") \
  X(PyModelNotQuadraticError, PyTranslationError, \
    "Raised when a model is expected to be quadratic but contains higher-order terms.\n\n" \
    "Some solvers or transformations require the model to have at most quadratic\n" \
    "expressions. This error signals that unsupported terms were detected.") \
  X(PyModelNotUnconstrainedError, PyTranslationError, \
    "Raised when an operation requires an unconstrained model, but constraints are present.\n\n" \
    "Some solution methods may only work on unconstrained models, such as when\n" \
    "transforming a symbolic model to a low-level format.") \
  X(PyModelSenseNotMinimizeError, PyTranslationError, \
    "Raised when an operation requires a model with minimization sense, but has maximization sense.\n\n" \
    "Some model formats only work with minimization sense. In this case, consider\n" \
    "setting the sense to `minimize` before the transformation, and multiplying the\n" \
    "objective by `-1` if necessary.") \
  X(PyModelVtypeError, PyTranslationError, \
    "Raised when an operation has certain constraints on a model's variable types that are violated.\n\n" \
    "Some solution methods may only work on models where all variables have the same\n" \
    "type, or where only certain variable types are permitted.") \
  X(PyVariableNamesError, PyTranslationError, \
    "Raised when the QuboTranslator tries to create a model from a QUBO matrix, but the provided variable " \
    "names are invalid.\n\n" \
    "If variable names are provided to the QuboTranslator, they have to be unique, and the number of names " \
    "has to match the number of variables in the QUBO matrix.") \
  X(PyEvaluationError, PyTessaroError, "Raised when an error occured during evaluation of a model.") \
  X(PySolutionTranslationError, PyTessaroError, nullptr) \
  X(PySampleIncorrectLengthError, PySolutionTranslationError, \
    "Raised when a sample length is different from the number of model variables.\n\n" \
    "When an external solution format is translated to an Tessaro Solution, the number of\n" \
    "variable assignments in the solution's sample has to exactly match the number of\n" \
    "variables in the model environment that is passed to the translator.") \
  X(PySampleUnexpectedVariableError, PySolutionTranslationError, \
    "Raised when a sample contains a variable with a name that is not present in the environment.\n\n" \
    "When a sample is translated to an Tessaro Result, the currently active environment has to\n" \
    "contain the same variables as the sample.") \
  X(PySampleIncompatibleVtypeError, PySolutionTranslationError, \
    "Raised when a sample's assignments have variable types incompatible with the model's variable types.\n\n" \
    "When an external solution format is translated to a Tessaro Solution, the variable\n" \
    "assignments are tried to be converted into the model's corresponding variable type.\n" \
    "This may fail when the assignment types are incompatible.\n\n" \
    "Note that conversions with precision loss or truncation are admitted, but\n" \
    "conversions of variables outside the permitted range will fail.") \
  X(PyStartCannotBeInferredError, PyTessaroError, "To be raised when the start value in the quicksum cannot be inferred.") \
  X(PySampleColCreationError, PyTessaroError, "Raised when an error occured during creation of a sample column.") \
  X(PyNoConstraintForKeyError, PyTessaroError, "Raised getting a constraint from the constraints that does not exist.") \
  X(PyTransformationError, PyTessaroError, "Raised when an error occured during a transformation.") \
  X(PyTransformationPassError, PyTransformationError, "Raised when an error occured during execution of a transformation pass.") \
  X(PyAnalysisPassError, PyTransformationError, "Raised when an error occured during execution of an analysis pass.") \
  X(PyIfElsePassError, PyTransformationError, "Raised when an error occured during execution of an analysis pass.") \
  X(PyMetaAnalysisPassError, PyTransformationError, "Raised when an error occured during execution of a meta analysis pass.") \
  X(PyCompilationError, PyTransformationError, "Raised when an error occured during compilation.") \
  X(PyRandomSamplingError, PyTessaroError, "Raised when an error occured during random sampling.")
