// The operators of a variable: `+ - * **` and unary minus build new expressions; inversion, `~x`
// and `x.inv()`, gives the inverted partner of a binary variable, made on first use. There are no
// in-place forms: `x += 1` rebinds the name to a new expression.
#include "core/ops/arithmetic.hpp"
#include "python/classes.hpp"
#include "python/expression/arithmetic.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/compare.hpp"
#include "python/frame/into_python.hpp"
#include "python/frame/number_slots.hpp"
#include "python/types/enum_class.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::variable {
namespace {

using args::OpsOther;
using expression::ExprContent;
using expression::Expression;
using expression::Op;
using expression::OperandRef;
using expression::Span;
using expression::Use;
using tessaro_core::SmallProduct;
using tessaro_core::VarRef;

// `+` and `*` are the library's `x + o` and `x * o`, which check that the receiver lives before they
// compare the environments.
ExprContent add(const VarRef& x, const OperandRef& operand) {
  switch (operand.index()) {
    case OpsOther::kExpr: {
      const auto e = std::get<OpsOther::kExpr>(operand)->access<Use::SumLeft, Span::NoPython>();
      return ExprContent::produce([&] { return tessaro_core::sum(x, *e); });
    }
    case OpsOther::kVar: return ExprContent::produce([&] { return x + *std::get<OpsOther::kVar>(operand); });
    default: return ExprContent::produce([&] { return x + std::get<OpsOther::kNum>(operand); });
  }
}

// No liveness check of its own: the library's order of checks decides.
ExprContent sub(const VarRef& x, const OperandRef& operand) {
  switch (operand.index()) {
    case OpsOther::kExpr: {
      const auto e = std::get<OpsOther::kExpr>(operand)->access<Use::Read>();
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

// `mul` with an expression or a variable.
[[gnu::noinline]] ExprContent mul_term(const VarRef& x, const OperandRef& operand) {
  if (operand.index() == OpsOther::kExpr) {
    const ExprContent& e = *std::get<OpsOther::kExpr>(operand);
    if (auto product = expression::small_times(e, x)) return ExprContent(std::move(*product));
    const auto held = e.access<Use::Read, Span::NoPython>();
    return ExprContent::produce([&] { return tessaro_core::product(x, *held); });
  }
  const VarRef& y = *std::get<OpsOther::kVar>(operand);
  if (auto product = SmallProduct::of_pair(x, y)) return ExprContent(std::move(*product));
  return ExprContent::produce([&] { return x * y; });
}

ExprContent mul(const VarRef& x, const OperandRef& operand) {
  // With a number the receiver's check is the product's own first step.
  if (const double* c = std::get_if<double>(&operand)) return ExprContent(SmallProduct::times_number(x, *c));
  return mul_term(x, operand);
}

template <ExprContent (*Body)(const VarRef&, const OperandRef&)>
constexpr auto member = &expression::operator_member<PyVariable, Body>;

ExprContent negative(const VarRef& x) {
  return ExprContent::produce([&] { return -x; });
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
  if (!expression::no_modulo(modulo)) return nullptr;
  const long long n = frame::python_code::long_as_long_long(exponent);
  if (n == -1 && PyErr_Occurred()) return nullptr;
  if (!expression::non_negative(n)) return nullptr;
  return expression::produce_expression([&] { return tessaro_core::pow(*x, static_cast<std::uint64_t>(n)); });
}

VarRef inverted(const VarRef& var) { return ~var; }

const frame::Block<PyVariable,
                   frame::Method<"inv($self)", &inverted>,
                   frame::Slot<Py_nb_invert, &inverted>,
                   frame::Slot<Py_nb_negative, &negative>,
                   frame::Slot<Py_nb_add, &frame::binary_slot<member<&add>, member<&add>>>,
                   frame::Slot<Py_nb_subtract, &frame::binary_slot<member<&sub>, member<&rsub>>>,
                   frame::Slot<Py_nb_multiply, &frame::binary_slot<member<&mul>, member<&mul>>>,
                   frame::Slot<Py_nb_power, &power>>
    ops_block;

}  // namespace
}  // namespace tessaro_python::variable
