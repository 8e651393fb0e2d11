// The operand of the arithmetic operators and comparisons of expressions and variables, of
// `quicksum` and of the constraint constructor: an expression, then a variable, then a number.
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
#include "python/frame/into_python.hpp"

namespace tessaro_python::args {

struct OpsOther {
  using Union = ArgUnion<"OpsOther", Alt<"Expr", PyExprArg>, Alt<"Var", PyVarArg>, Alt<"Num", F64>>;
  using Payload = Union::Payload;
  enum : std::size_t { kExpr, kVar, kNum };

  // Both forms through `OperandMatch`.
  static bool extract(PyObject* object, std::optional<Payload>& out);
  static bool match(PyObject* object, std::optional<Payload>& out);
};

// An operand read in place: an expression's content, a variable, or a number.
using OperandRef = std::variant<const expression::ExprContent*, const tessaro_core::VarRef*, double>;

// The one recogniser of an operand, for the operators, the comparisons and `quicksum`. Its steps,
// in order:
// 1. the exact types: the interpreter's float, an int that a float holds (the same number the
//    union makes of it) and the module's own variable, read in place; none of them carries a
//    private attribute, so the answer is the union's;
// 2. the module's own expression, read in place while the match lives (borrowed exclusively, as
//    the receiver of an in-place operator, it fits nothing);
// 3. for `quicksum`'s items only: a wrapper's private attribute `_expr`, else `_v`, which holds
//    the item to that kind (its conversion error is the item's);
// 4. the union, for every other object (subclasses, bools, wrappers, ints too large for a float).
// The fast paths kept on the operator road (here, in the arithmetic members, in quicksum and in
// the objects' making), each with its figure beside it, are listed in bench/instruction_counts.py,
// which makes every figure again.
class OperandMatch {
 public:
  // Only the borrow and the owned operand start empty (the reference is written by a match), so
  // that an operator does not clear the whole object first.
  OperandMatch() noexcept {}
  OperandMatch(const OperandMatch&) = delete;
  OperandMatch& operator=(const OperandMatch&) = delete;

  // The quiet form: false, with no error set, when the object fits nothing.
  bool match(PyObject* object) { return exact(object, ref_) || match_rest(object); }
  // The same after step 1 refused the object (an operator takes step 1 alone, `exact`), kept out
  // of the caller's frame.
  [[gnu::noinline]] bool match_rest(PyObject* object);
  // The form of an argument: false with the error set. `unwrap`: step 3, for `quicksum`'s items.
  bool extract(PyObject* object, bool unwrap = false);
  const OperandRef& get() const noexcept { return ref_; }
  // The operand matched as the union's payload (a new handle to the module's objects).
  OpsOther::Payload take();

  // Step 1's numbers: false, with no error set, for any other object.
  static bool exact_number(PyObject* object, double& out) noexcept {
    PyTypeObject* type = Py_TYPE(object);
    if (type == &PyFloat_Type) {
      out = PyFloat_AS_DOUBLE(object);
      return true;
    }
    if (type != &PyLong_Type) return false;
    out = frame::python_code::exact_long_as_double(object);
    if (out == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();  // the union refuses it in its own way
      return false;
    }
    return true;
  }
  // Step 1 alone: false, with no error set, for any other object. Against the union: 567
  // instructions per term of quicksum of products, 554 of `+=`, 19 % of a chain of sums.
  static bool exact(PyObject* object, OperandRef& out) noexcept {
    if (double number; exact_number(object, number)) {
      out = number;
      return true;
    }
    using Var = frame::Class<variable::PyVariable>;
    if (Py_TYPE(object) != Var::type()) return false;
    out = &Var::content(object);
    return true;
  }
  // The private attribute of a wrapper object (`_expr` for `OpsOther::kExpr`, else `_v`), or
  // null (with no error) when it has none or reading it raises. The module's own objects and the
  // interpreter's plain values carry none.
  static PyObject* wrapped(PyObject* object, std::size_t kind);

 private:
  bool own_expression(PyObject* object);
  bool owned(bool taken) noexcept;

  frame::Borrow borrow_;
  std::optional<OpsOther::Payload> owned_;
  OperandRef ref_;
};

inline bool OpsOther::extract(PyObject* object, std::optional<Payload>& out) {
  OperandMatch operand;
  if (!operand.extract(object)) return false;
  out.emplace(operand.take());
  return true;
}
inline bool OpsOther::match(PyObject* object, std::optional<Payload>& out) {
  OperandMatch operand;
  if (!operand.match(object)) return false;
  out.emplace(operand.take());
  return true;
}

// The right operand of the comparisons: one operand, or (operand, name) naming the constraint.
using OtherOrTuple = ArgUnion<"OtherOrTuple", Alt<"Other", OpsOther>, Alt<"Tuple", Pair<OpsOther, Str>>>;

}  // namespace tessaro_python::args
