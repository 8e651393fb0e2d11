// The operand of the arithmetic operators and comparisons of expressions and variables, and of
// the constraint constructor: an expression, then a variable, then a number.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "python/args/arg_union.hpp"
#include "python/args/elementary.hpp"
#include "python/args/expr.hpp"
#include "python/args/var.hpp"

namespace tessaro_python::args {

struct OpsOther {
  using Union = ArgUnion<"OpsOther", Alt<"Expr", PyExprArg>, Alt<"Var", PyVarArg>, Alt<"Num", F64>>;
  using Payload = Union::Payload;
  enum : std::size_t { kExpr, kVar, kNum };

  static bool extract(PyObject* object, std::optional<Payload>& out) { return Union::extract(object, out); }

  // The operands recognised by their exact type alone, for the operators and `quicksum`: the
  // interpreter's float, an int that a float holds (the same number the union makes of it), and the
  // module's own variable. None of them carries a private attribute, so the answer is the union's.
  // Anything else (bool and other subclasses, an int too large for a float, wrappers, expressions)
  // is left to the general match: false, with no error set.
  static bool exact_number(PyObject* object, double& out) noexcept {
    PyTypeObject* type = Py_TYPE(object);
    if (type == &PyFloat_Type) {
      out = PyFloat_AS_DOUBLE(object);
      return true;
    }
    if (type != &PyLong_Type) return false;
    out = PyLong_AsDouble(object);
    if (out == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();  // the general match refuses it in its own way
      return false;
    }
    return true;
  }
  static const tessaro_core::VarRef* exact_variable(PyObject* object) {
    using Var = frame::Class<variable::PyVariable>;
    return Py_TYPE(object) == Var::type() ? &Var::content(object) : nullptr;
  }

  // The operators' form: the exact types first, then the union.
  static bool match(PyObject* object, std::optional<Payload>& out) {
    if (double number; exact_number(object, number)) {
      out.emplace(std::in_place_index<kNum>, number);
      return true;
    }
    if (const tessaro_core::VarRef* var = exact_variable(object)) {
      out.emplace(std::in_place_index<kVar>, *var);
      return true;
    }
    return Union::match(object, out);
  }
};

// The right operand of the comparisons: one operand, or (operand, name) naming the constraint.
using OtherOrTuple = ArgUnion<"OtherOrTuple", Alt<"Other", OpsOther>, Alt<"Tuple", Pair<OpsOther, Str>>>;

}  // namespace tessaro_python::args
