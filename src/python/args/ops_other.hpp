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

  // The operators' form. The interpreter's floats and ints and the module's variables are
  // recognised by their exact type first: none of them carries a private attribute, so the result
  // is the union's.
  static bool match(PyObject* object, std::optional<Payload>& out) {
    PyTypeObject* type = Py_TYPE(object);
    if (type == &PyFloat_Type) {
      out.emplace(std::in_place_index<kNum>, PyFloat_AS_DOUBLE(object));
      return true;
    }
    if (type == frame::Class<variable::PyVariable>::type()) {
      std::optional<PyVarArg::Payload> var;
      if (PyVarArg::match(object, var)) {
        out.emplace(std::in_place_index<kVar>, std::move(*var));
        return true;
      }
    }
    return Union::match(object, out);
  }
};

// The right operand of the comparisons: one operand, or (operand, name) naming the constraint.
using OtherOrTuple = ArgUnion<"OtherOrTuple", Alt<"Other", OpsOther>, Alt<"Tuple", Pair<OpsOther, Str>>>;

}  // namespace tessaro_python::args
