#include "python/errors/exception_classes.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "error/fault.hpp"
#include "python/errors/captured.hpp"
#include "python/frame/module_attributes.hpp"

namespace tessaro_python::errors {
namespace {

using E = ExceptionClass;

struct ExceptionRow {
  ExceptionClass cls;
  const char* qualified_name;  // "builtins.errors." followed by the class name
  const char* doc;             // null: no docstring
  int base;                    // the base's position, -1 for Exception
};

constexpr int kException = -1;
constexpr int base_of(E cls) { return static_cast<int>(cls); }

constexpr std::array<ExceptionRow, kExceptionClassCount> kRows = {{
    {E::PyTessaroError, "builtins.errors.PyTessaroError", "The based Tessaro error type.", kException},
    {E::PyUnsupportedOperationError, "builtins.errors.PyUnsupportedOperationError",
     "Raised when an operation is used on an unsupported type.",
     base_of(E::PyTessaroError)},
    {E::PyCompressionError, "builtins.errors.PyCompressionError",
     "Raised when an error occurred during the compression step of encoding.",
     base_of(E::PyTessaroError)},
    {E::PyInternalPanicError, "builtins.errors.PyInternalPanicError",
     "Raised when an internal and unrecoverable error occurred.",
     base_of(E::PyTessaroError)},
    {E::PyComputationError, "builtins.errors.PyComputationError",
     "Raised when an error occurred in an internal computation.",
     base_of(E::PyTessaroError)},
    {E::PyDuplicateConstraintNameError, "builtins.errors.PyDuplicateConstraintNameError",
     "Raised when a duplicate constraint name is used.",
     base_of(E::PyTessaroError)},
    {E::PyVariableOutOfRangeError, "builtins.errors.PyVariableOutOfRangeError",
     "Raised when a variable referenced in an expression is out of bounds for the environment.\n\n"
     "This error typically occurs when querying coefficients (linear, quadratic,\n"
     "or higher-order) from an `Expression` using a `Variable` whose index does not\n"
     "exist in the environment's internal registry.\n\n"
     "This may happen if:\n"
     "    - A variable is used from a different environment\n"
     "    - A variable was removed or never registered properly\n"
     "    - A raw index or tuple refers to a non-existent variable ID",
     base_of(E::PyTessaroError)},
    {E::PyVariableExistsError, "builtins.errors.PyVariableExistsError",
     "Raised when trying to create a variable with a name that already exists.\n\n"
     "Variable names must be unique within an `Environment`. Attempting to redefine\n"
     "a variable with the same name will raise this exception.",
     base_of(E::PyTessaroError)},
    {E::PyVariableNotExistingError, "builtins.errors.PyVariableNotExistingError",
     "Raised when trying to get a variable with a name that does not exist.", base_of(E::PyTessaroError)},
    {E::PyVariableCreationError, "builtins.errors.PyVariableCreationError",
     "Raised when an error occurs during the creation of a variable.\n\n"
     "For example, binary and spin variables cannot be created with bounds.",
     base_of(E::PyTessaroError)},
    {E::PyVariablesFromDifferentEnvsError, "builtins.errors.PyVariablesFromDifferentEnvsError",
     "Raised when multiple variables from different environments are used together.\n\n"
     "All variables in an expression or constraint must belong to the same\n"
     "`Environment`. Mixing across environments is disallowed to ensure consistency.",
     base_of(E::PyTessaroError)},
    {E::PyDifferentEnvsError, "builtins.errors.PyDifferentEnvsError",
     "Raised when two incompatible environments are passed to a model or operation.\n\n"
     "Unlike `VariablesFromDifferentEnvsError`, this error may occur at the model level\n"
     "or in structural operations that require consistency across multiple environments.",
     base_of(E::PyTessaroError)},
    {E::PyNoActiveEnvironmentFoundError, "builtins.errors.PyNoActiveEnvironmentFoundError",
     "Raised when a variable or expression is created without an active environment context.\n\n"
     "This typically happens when not using `with Environment(): ...` and no environment\n"
     "was explicitly provided.",
     base_of(E::PyTessaroError)},
    {E::PyMultipleActiveEnvironmentsError, "builtins.errors.PyMultipleActiveEnvironmentsError",
     "Raised when multiple environments are active simultaneously.\n\n"
     "This is a logic error, since `tessaro` only supports one active environment\n"
     "at a time. This is enforced to maintain clarity and safety.",
     base_of(E::PyTessaroError)},
    {E::PyDecodeError, "builtins.errors.PyDecodeError",
     "Raised when decoding or deserialization of binary data fails.\n\n"
     "This can occur if the encoded data is corrupted, incompatible, or not generated\n"
     "by `.encode()`.",
     base_of(E::PyTessaroError)},
    {E::PyIllegalConstraintNameError, "builtins.errors.PyIllegalConstraintNameError",
     "Raised when a constraint is tried to be created with an illegal name.", base_of(E::PyTessaroError)},
    {E::PyTranslationError, "builtins.errors.PyTranslationError", "Raised when an error occurred during translation.",
     base_of(E::PyTessaroError)},
    {E::PyModelNotQuadraticError, "builtins.errors.PyModelNotQuadraticError",
     "Raised when a model is expected to be quadratic but contains higher-order terms.\n\n"
     "Some solvers or transformations require the model to have at most quadratic\n"
     "expressions. This error signals that unsupported terms were detected.",
     base_of(E::PyTranslationError)},
    {E::PyModelNotUnconstrainedError, "builtins.errors.PyModelNotUnconstrainedError",
     "Raised when an operation requires an unconstrained model, but constraints are present.\n\n"
     "Some solution methods may only work on unconstrained models, such as when\n"
     "transforming a symbolic model to a low-level format.",
     base_of(E::PyTranslationError)},
    {E::PyModelSenseNotMinimizeError, "builtins.errors.PyModelSenseNotMinimizeError",
     "Raised when an operation requires a model with minimization sense, but has maximization sense.\n\n"
     "Some model formats only work with minimization sense. In this case, consider\n"
     "setting the sense to `minimize` before the transformation, and multiplying the\n"
     "objective by `-1` if necessary.",
     base_of(E::PyTranslationError)},
    {E::PyModelVtypeError, "builtins.errors.PyModelVtypeError",
     "Raised when an operation has certain constraints on a model's variable types that are violated.\n\n"
     "Some solution methods may only work on models where all variables have the same\n"
     "type, or where only certain variable types are permitted.",
     base_of(E::PyTranslationError)},
    {E::PyVariableNamesError, "builtins.errors.PyVariableNamesError",
     "Raised when the QuboTranslator tries to create a model from a QUBO matrix, but the provided variable "
     "names are invalid.\n\n"
     "If variable names are provided to the QuboTranslator, they have to be unique, and the number of names "
     "has to match the number of variables in the QUBO matrix.",
     base_of(E::PyTranslationError)},
    {E::PyEvaluationError, "builtins.errors.PyEvaluationError",
     "Raised when an error occured during evaluation of a model.",
     base_of(E::PyTessaroError)},
    {E::PySolutionTranslationError, "builtins.errors.PySolutionTranslationError", nullptr, base_of(E::PyTessaroError)},
    {E::PySampleIncorrectLengthError, "builtins.errors.PySampleIncorrectLengthError",
     "Raised when a sample length is different from the number of model variables.\n\n"
     "When an external solution format is translated to an Tessaro Solution, the number of\n"
     "variable assignments in the solution's sample has to exactly match the number of\n"
     "variables in the model environment that is passed to the translator.",
     base_of(E::PySolutionTranslationError)},
    {E::PySampleUnexpectedVariableError, "builtins.errors.PySampleUnexpectedVariableError",
     "Raised when a sample contains a variable with a name that is not present in the environment.\n\n"
     "When a sample is translated to an Tessaro Result, the currently active environment has to\n"
     "contain the same variables as the sample.",
     base_of(E::PySolutionTranslationError)},
    {E::PySampleIncompatibleVtypeError, "builtins.errors.PySampleIncompatibleVtypeError",
     "Raised when a sample's assignments have variable types incompatible with the model's variable types.\n\n"
     "When an external solution format is translated to a Tessaro Solution, the variable\n"
     "assignments are tried to be converted into the model's corresponding variable type.\n"
     "This may fail when the assignment types are incompatible.\n\n"
     "Note that conversions with precision loss or truncation are admitted, but\n"
     "conversions of variables outside the permitted range will fail.",
     base_of(E::PySolutionTranslationError)},
    {E::PyStartCannotBeInferredError, "builtins.errors.PyStartCannotBeInferredError",
     "To be raised when the start value in the quicksum cannot be inferred.", base_of(E::PyTessaroError)},
    {E::PySampleColCreationError, "builtins.errors.PySampleColCreationError",
     "Raised when an error occured during creation of a sample column.",
     base_of(E::PyTessaroError)},
    {E::PyNoConstraintForKeyError, "builtins.errors.PyNoConstraintForKeyError",
     "Raised getting a constraint from the constraints that does not exist.", base_of(E::PyTessaroError)},
    {E::PyTransformationError, "builtins.errors.PyTransformationError",
     "Raised when an error occured during a transformation.",
     base_of(E::PyTessaroError)},
    {E::PyTransformationPassError, "builtins.errors.PyTransformationPassError",
     "Raised when an error occured during execution of a transformation pass.", base_of(E::PyTransformationError)},
    {E::PyAnalysisPassError, "builtins.errors.PyAnalysisPassError",
     "Raised when an error occured during execution of an analysis pass.",
     base_of(E::PyTransformationError)},
    {E::PyIfElsePassError, "builtins.errors.PyIfElsePassError",
     "Raised when an error occured during execution of an analysis pass.",
     base_of(E::PyTransformationError)},
    {E::PyMetaAnalysisPassError, "builtins.errors.PyMetaAnalysisPassError",
     "Raised when an error occured during execution of a meta analysis pass.", base_of(E::PyTransformationError)},
    {E::PyCompilationError, "builtins.errors.PyCompilationError", "Raised when an error occured during compilation.",
     base_of(E::PyTransformationError)},
    {E::PyRandomSamplingError, "builtins.errors.PyRandomSamplingError",
     "Raised when an error occured during random sampling.",
     base_of(E::PyTessaroError)},
}};

constexpr bool rows_in_class_order() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (static_cast<std::size_t>(kRows[i].cls) != i) return false;
  }
  return true;
}
static_assert(rows_in_class_order(), "one row per exception class, in the order of the classes");

constexpr bool bases_come_first() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].base >= static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(bases_come_first(), "every base is created before its subclasses");

// The class cell: the class once complete (read without a lock); while it is being created, the
// creating thread, under `cell_mutex`. A failed creation leaves the cell to the next caller.
struct Cell {
  std::atomic<PyObject*> cls{nullptr};
  bool running = false;
  unsigned long creator = 0;
};

constinit std::array<Cell, kExceptionClassCount> cells{};
std::mutex cell_mutex;
std::condition_variable cell_changed;

const ExceptionRow& row(ExceptionClass cls) noexcept { return kRows[static_cast<std::size_t>(cls)]; }

PyObject* create_class(ExceptionClass cls) {
  const ExceptionRow& r = row(cls);
  PyObject* base = r.base == kException ? PyExc_Exception : exception_class(static_cast<ExceptionClass>(r.base));
  return create_exception_class(r.qualified_name, r.doc, base);
}

// Waits, without the interpreter lock, until the class exists or this thread is to create it.
PyObject* exception_class_slow(ExceptionClass cls) {
  Cell& cell = cells[static_cast<std::size_t>(cls)];
  const unsigned long thread = PyThread_get_thread_ident();
  bool create = false;
  bool recursive = false;
  PyThreadState* saved = PyEval_SaveThread();
  {
    std::unique_lock lock(cell_mutex);
    while (cell.cls.load(std::memory_order_acquire) == nullptr) {
      if (!cell.running) {
        cell.running = true;
        cell.creator = thread;
        create = true;
        break;
      }
      if (cell.creator == thread) {
        recursive = true;
        break;
      }
      cell_changed.wait(lock);
    }
  }
  PyEval_RestoreThread(saved);
  if (recursive) tessaro_error::raise_fault(std::string("exception class ") + exception_class_name(cls) +
                                            " was requested while it was being created");
  if (!create) return cell.cls.load(std::memory_order_acquire);

  auto finish = [&](PyObject* created) {
    {
      std::lock_guard lock(cell_mutex);
      if (created != nullptr) cell.cls.store(created, std::memory_order_release);
      cell.running = false;
    }
    cell_changed.notify_all();
  };
  PyObject* created = nullptr;
  try {
    created = create_class(cls);
  } catch (...) {
    finish(nullptr);
    throw;
  }
  finish(created);
  return created;
}

}  // namespace

const char* exception_class_name(ExceptionClass cls) noexcept {
  return std::strrchr(row(cls).qualified_name, '.') + 1;
}

PyObject* exception_class(ExceptionClass cls) {
  if (PyObject* created = cells[static_cast<std::size_t>(cls)].cls.load(std::memory_order_acquire)) [[likely]] {
    return created;
  }
  return exception_class_slow(cls);
}

PyObject* create_exception_class(const char* qualified_name, const char* doc, PyObject* base) {
  Py_INCREF(base);
  PyObject* created = PyErr_NewExceptionWithDoc(qualified_name, doc, base, nullptr);
  Py_DECREF(base);
  if (created == nullptr) {
    const std::string reason = fetch_error_debug_text();
    tessaro_error::raise_fault("Failed to initialize new exception type.: " + reason);
  }
  return created;
}

bool add_exception_classes(PyObject* module) {
  for (std::size_t i = 0; i < kExceptionClassCount; ++i) {
    const auto cls = static_cast<ExceptionClass>(i);
    if (!frame::module_add_object(module, exception_class_name(cls), Py_NewRef(exception_class(cls)))) return false;
  }
  return true;
}

bool adopt_exception_classes(PyObject* module) {
  for (std::size_t i = 0; i < kExceptionClassCount; ++i) {
    const char* name = exception_class_name(static_cast<ExceptionClass>(i));
    PyObject* cls = PyObject_GetAttrString(module, name);
    if (cls == nullptr) return false;
    if (!PyExceptionClass_Check(cls)) {
      PyErr_Format(PyExc_TypeError, "%s is not an exception class", name);
      Py_DECREF(cls);
      return false;
    }
    PyObject* expected = nullptr;
    // The cell keeps the reference for the process.
    if (!cells[i].cls.compare_exchange_strong(expected, cls, std::memory_order_acq_rel)) Py_DECREF(cls);
  }
  return true;
}

}  // namespace tessaro_python::errors
