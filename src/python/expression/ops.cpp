// The number protocol of expressions: `+ - *` with their reflected and in-place forms, `**`,
// `**=` and unary minus. Plain operators make a new expression; in-place operators change the
// expression where it lies (for a view: the model's objective) and answer the receiver. An operand
// that fits nothing, or a receiver that cannot be borrowed, is answered with NotImplemented.
#include <cstdint>

#include "core/ops/arithmetic.hpp"
#include "python/classes.hpp"
#include "python/errors/python_exception.hpp"
#include "python/expression/arithmetic.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/compare.hpp"
#include "python/frame/number_slots.hpp"
#include "python/types/enum_class.hpp"

namespace tessaro_python::expression {
namespace {

using Expr = frame::Class<PyExpression>;

template <Op O>
ExprContent combined(const ExprContent& content, const OperandRef& operand) {
  return combine(O, content, operand);
}

template <Op O>
constexpr auto direct = &operator_member<PyExpression, &combined<O>>;

// o - self, as (-self) + o.
ExprContent reflected_sub(const ExprContent& content, const OperandRef& operand) {
  return ExprContent::produce([&] {
    Expression negated = -content.copy();
    combine_into(Op::Add, negated, operand);
    return negated;
  });
}

// The receiver is borrowed exclusively before the operand is read, so that the receiver itself
// does not fit as its own operand: `e += e` falls back to `e + e`.
template <Op O>
PyObject* in_place(PyObject* self, PyObject* operand) {
  frame::Borrow borrow;
  const ExprContent* content = Expr::try_ref_mut(self, borrow);
  if (content == nullptr) return frame::not_implemented();
  OperandMatch other;
  if (!other.match(operand)) return frame::not_implemented();
  combine_in_place(O, *content, other.get());
  return Py_NewRef(self);
}

ExprContent negative(const ExprContent& content) {
  return ExprContent::produce([&] { return -content.copy(); });
}

// `**` and `**=`: the exponent and the modulo must be integers (else NotImplemented); a modulo is
// refused, then a negative exponent.
template <bool InPlace>
PyObject* power(PyObject* self, PyObject* exponent, PyObject* modulo) {
  frame::Borrow borrow;
  const ExprContent* content = Expr::try_ref_mut(self, borrow);
  if (content == nullptr) return frame::not_implemented();
  long long n = 0;
  if (!types::as_int64(exponent, n)) return frame::not_implemented();
  long long m = 0;
  if (modulo != Py_None && !types::as_int64(modulo, m)) return frame::not_implemented();
  if (!no_modulo(modulo) || !non_negative(n)) return nullptr;
  const auto k = static_cast<std::uint64_t>(n);
  // The products run on a copy, with no lock held: a signal handler run between them may use
  // the expression (or the model whose objective it is).
  const auto run_signal_handlers = [] {
    if (PyErr_CheckSignals() < 0) errors::throw_pending();
  };
  if constexpr (InPlace) {
    tessaro_core::Expression power = content->copy();
    tessaro_core::pow_assign(power, k, run_signal_handlers);
    *content->access<Use::Write>() = std::move(power);
    return Py_NewRef(self);
  } else {
    return produce_expression([&] {
      tessaro_core::Expression power = content->copy();
      tessaro_core::pow_assign(power, k, run_signal_handlers);
      return power;
    });
  }
}

const frame::Block<PyExpression,
                   frame::Slot<Py_nb_inplace_add, &in_place<Op::Add>>,
                   frame::Slot<Py_nb_inplace_subtract, &in_place<Op::Sub>>,
                   frame::Slot<Py_nb_inplace_multiply, &in_place<Op::Mul>>,
                   frame::Slot<Py_nb_inplace_power, &power<true>>,
                   frame::Slot<Py_nb_negative, &negative>,
                   frame::Slot<Py_nb_add, &frame::binary_slot<direct<Op::Add>, direct<Op::Add>>>,
                   frame::Slot<Py_nb_subtract, &frame::binary_slot<direct<Op::Sub>,
                                                                  &operator_member<PyExpression, &reflected_sub>>>,
                   frame::Slot<Py_nb_multiply, &frame::binary_slot<direct<Op::Mul>, direct<Op::Mul>>>,
                   frame::Slot<Py_nb_power, &power<false>>>
    ops_block;

}  // namespace
}  // namespace tessaro_python::expression
