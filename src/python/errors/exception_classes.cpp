/*
 * Creates the module's exception classes on demand from the class list, and either adds them to a
 * module or takes them over from one. An ExceptionClass value is the index of both its constant
 * row and its cell, and the cell keeps the class for the process once filled. Creating a class
 * first requests its base through exception_class, so asking for a subclass builds the chain above
 * it. Adopting instead fills the cells with classes that a module already has under the same
 * names, so it has to come before a class is first requested for the adopted one to be used.
 */
#include "python/errors/exception_classes.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "error/fault.hpp"
#include "python/errors/captured.hpp"
#include "python/frame/module_attributes.hpp"
#include "python/frame/once_cell.hpp"
#include "python/frame/into_python.hpp"

namespace tessaro_python::errors {
namespace {

struct ExceptionRow {
  const char* qualified_name;  // "builtins.errors." followed by the class name
  const char* doc;             // null: no docstring
  std::optional<ExceptionClass> base;  // none for Exception
};

// The base columns of the list name a class of the list, or Exception.
namespace bases {
using enum ExceptionClass;
// The row macro writes bases:: in front of the base column, so Exception needs a name here too;
// its empty value makes create_class fall back to PyExc_Exception.
inline constexpr std::optional<ExceptionClass> Exception = std::nullopt;
}  // namespace bases

// The row of PyCompressionError, for example, becomes "builtins.errors.PyCompressionError", its
// docstring and bases::PyTessaroError.
constexpr std::array<ExceptionRow, kExceptionClassCount> kRows = {{
#define TESSARO_EXCEPTION_ROW(name, base, doc) {"builtins.errors." #name, doc, bases::base},
    TESSARO_EXCEPTION_CLASSES(TESSARO_EXCEPTION_ROW)
#undef TESSARO_EXCEPTION_ROW
}};

// The base's index must be strictly smaller: row 1 with base 0 passes, while a row naming itself
// or a later one fails. This also means that the recursion from create_class to exception_class
// ends, since each step goes to a lower index.
constexpr bool bases_come_first() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].base && static_cast<std::size_t>(*kRows[i].base) >= i) return false;
  }
  return true;
}
static_assert(bases_come_first(), "every base is created before its subclasses");

// Each class's cell; a failed creation leaves it to the next caller.
constinit std::array<frame::OnceCell<PyObject>, kExceptionClassCount> cells{};

const ExceptionRow& row(ExceptionClass cls) noexcept { return kRows[static_cast<std::size_t>(cls)]; }

PyObject* create_class(ExceptionClass cls) {
  const ExceptionRow& r = row(cls);
  // The base is borrowed from its own cell, or from the interpreter for Exception;
  // create_exception_class takes a reference only for the length of its call.
  PyObject* base = r.base ? exception_class(*r.base) : PyExc_Exception;
  return create_exception_class(r.qualified_name, r.doc, base);
}

}  // namespace

const char* exception_class_name(ExceptionClass cls) noexcept {
  // The prefix in each row contains dots, so strrchr finds one: "builtins.errors.PyDecodeError"
  // gives "PyDecodeError". The result points into the literal and needs no freeing.
  return std::strrchr(row(cls).qualified_name, '.') + 1;
}

PyObject* exception_class(ExceptionClass cls) {
  // The second function makes the message for a request that arrives while the same class is still
  // being created.
  return cells[static_cast<std::size_t>(cls)].get_or_build([cls] { return create_class(cls); }, [cls] {
    return std::string("exception class ") + exception_class_name(cls) + " was requested while it was being created";
  });
}

PyObject* create_exception_class(const char* qualified_name, const char* doc, PyObject* base) {
  Py_INCREF(base);
  PyObject* created = PyErr_NewExceptionWithDoc(qualified_name, doc, base, nullptr);
  frame::python_code::drop(base);
  if (created == nullptr) {
    // Fetching the text also clears the pending Python error, so the fault is raised with none
    // left behind.
    const std::string reason = fetch_error_debug_text();
    tessaro_error::raise_fault("Failed to initialize new exception type.: " + reason);
  }
  return created;
}

bool add_exception_classes(PyObject* module) {
  for (std::size_t i = 0; i < kExceptionClassCount; ++i) {
    const auto cls = static_cast<ExceptionClass>(i);
    // Py_NewRef makes a separate reference for the module, because the one in the cell stays with
    // the cell.
    if (!frame::module_add_object(module, exception_class_name(cls), Py_NewRef(exception_class(cls)))) return false;
  }
  return true;
}

// Stops at the first name that is missing or is no exception class and returns false with a Python
// error set; cells filled before that point stay filled. A cell that already has a class keeps it,
// and the reference just looked up is dropped.
bool adopt_exception_classes(PyObject* module) {
  for (std::size_t i = 0; i < kExceptionClassCount; ++i) {
    const char* name = exception_class_name(static_cast<ExceptionClass>(i));
    PyObject* cls = frame::python_code::get_attr_string(module, name);
    if (cls == nullptr) return false;
    // A module attribute can be any object, while users of the cell rely on getting an exception
    // class.
    if (!PyExceptionClass_Check(cls)) {
      PyErr_Format(PyExc_TypeError, "%s is not an exception class", name);
      frame::python_code::drop(cls);
      return false;
    }
    // The cell keeps the reference for the process.
    if (!cells[i].set(cls)) frame::python_code::drop(cls);
  }
  return true;
}

}  // namespace tessaro_python::errors
