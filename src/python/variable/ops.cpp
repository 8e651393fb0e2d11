// The operators of a variable: `+ - * **` and unary minus build new expressions; inversion, `~x`
// and `x.inv()`, gives the inverted partner of a binary variable, made on first use. There are no
// in-place forms: `x += 1` rebinds the name to a new expression.
#include "core/ops/arithmetic.hpp"
#include "python/errors/python_exception.hpp"
#include "python/expression/arithmetic.hpp"
#include "python/frame/compare.hpp"
#include "python/frame/members.hpp"
#include "python/frame/number_slots.hpp"
#include "python/frame/object.hpp"
#include "python/types/enum_class.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::variable {
namespace {

using args::OpsOther;
using expression::ExprContent;
using expression::Expression;
using expression::Op;
using expression::OperandRef;
using tessaro_core::VarRef;

// `+` and `*` check that the receiver lives before anything else; with a number, the library's
// first check is that one.
ExprContent add(const VarRef& x, const OperandRef& operand) {
  if (operand.index() != OpsOther::kNum) x.check_living();
  switch (operand.index()) {
    case OpsOther::kExpr: return expression::combine(Op::Add, *std::get<OpsOther::kExpr>(operand), OperandRef(&x));
    case OpsOther::kVar: return ExprContent::produce([&] { return x + *std::get<OpsOther::kVar>(operand); });
    default: return ExprContent::produce([&] { return x + std::get<OpsOther::kNum>(operand); });
  }
}

// No liveness check of its own: the library's order of checks decides.
ExprContent sub(const VarRef& x, const OperandRef& operand) {
  switch (operand.index()) {
    case OpsOther::kExpr: {
      const expression::ExprRead e = std::get<OpsOther::kExpr>(operand)->read();
      return ExprContent::produce([&] { return x - Expression(*e); });
    }
    case OpsOther::kVar: return ExprContent::produce([&] { return x - *std::get<OpsOther::kVar>(operand); });
    default: return ExprContent::produce([&] { return x - std::get<OpsOther::kNum>(operand); });
  }
}

// o - x, as (-x) + o.
ExprContent rsub(const VarRef& x, const OperandRef& operand) {
  return ExprContent::produce([&] {
    Expression negated = -x;
    expression::combine_into(Op::Add, negated, operand);
    return negated;
  });
}

ExprContent mul(const VarRef& x, const OperandRef& operand) {
  if (operand.index() != OpsOther::kNum) x.check_living();
  switch (operand.index()) {
    case OpsOther::kExpr: return expression::combine(Op::Mul, *std::get<OpsOther::kExpr>(operand), OperandRef(&x));
    case OpsOther::kVar: return ExprContent::produce([&] { return x * *std::get<OpsOther::kVar>(operand); });
    default: return ExprContent::produce([&] { return std::get<OpsOther::kNum>(operand) * x; });
  }
}

// A receiver that is no variable, or an operand that fits nothing, is answered with NotImplemented.
template <ExprContent (*Body)(const VarRef&, const OperandRef&)>
PyObject* member(PyObject* self, PyObject* operand) {
  frame::Borrow borrow;
  const VarRef* x = frame::Class<PyVariable>::try_ref(self, borrow);
  if (x == nullptr) return frame::not_implemented();
  expression::OperandMatch other;
  if (!other.match(operand)) return frame::not_implemented();
  return expression::new_expression(Body(*x, other.get()));
}

PyObject* negative(PyObject* self) {
  frame::SharedRef<PyVariable> x(self);
  if (!x) return nullptr;
  return expression::produce_expression([&] { return -*x; });
}

// A modulo that is no integer answers NotImplemented; then the liveness check, the refusal of a
// modulo, and the exponent's conversion, whose error is raised.
PyObject* power(PyObject* self, PyObject* exponent, PyObject* modulo) {
  frame::Borrow borrow;
  const VarRef* x = frame::Class<PyVariable>::try_ref(self, borrow);
  if (x == nullptr) return frame::not_implemented();
  long long m = 0;
  if (modulo != Py_None && !types::as_int64(modulo, m)) return frame::not_implemented();
  x->check_living();
  if (modulo != Py_None) {
    throw errors::PythonException(errors::ExceptionClass::PyTessaroError, "the 'modulo' parameter is not supported.");
  }
  const long long n = PyLong_AsLongLong(exponent);
  if (n == -1 && PyErr_Occurred()) return nullptr;
  if (n < 0) {
    PyErr_Format(PyExc_ValueError, "Expected a non-negative number, received: %lld", n);
    return nullptr;
  }
  return expression::produce_expression([&] { return tessaro_core::pow(*x, static_cast<std::uint64_t>(n)); });
}

PyObject* invert(PyObject* self) {
  frame::SharedRef<PyVariable> var(self);
  if (!var) return nullptr;
  return frame::Class<PyVariable>::create(~*var);
}

const frame::MemberEntry ops_members[] = {frame::method<&invert>("inv", "inv($self)\n--\n\n")};
const frame::SlotEntry ops_slots[] = {
    frame::slot<Py_nb_invert, &invert>(),
    frame::slot<Py_nb_negative, &negative>(),
    frame::slot<Py_nb_add, &frame::binary_slot<&member<&add>, &member<&add>>>(),
    frame::slot<Py_nb_subtract, &frame::binary_slot<&member<&sub>, &member<&rsub>>>(),
    frame::slot<Py_nb_multiply, &frame::binary_slot<&member<&mul>, &member<&mul>>>(),
    frame::slot<Py_nb_power, &power>(),
};
frame::MemberBlock ops_block{PyVariable::state(), ops_members, ops_slots};

}  // namespace
}  // namespace tessaro_python::variable
