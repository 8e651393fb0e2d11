// The bodies of the arithmetic operators on an `OpsOther` operand, shared by the operators of
// expressions, of variables and by `quicksum`.
#pragma once

#include <optional>
#include <variant>

#include "python/args/ops_other.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/compare.hpp"
#include "python/frame/object.hpp"

namespace tessaro_python::expression {

using args::OperandMatch;
using args::OperandRef;

enum class Op : unsigned char { Add, Sub, Mul };

// The contents below are held borrowed by the caller (or alone), and each cell's lock is taken only
// when other handles share the cell (`Span::NoPython`).
//
// `self op operand` as a new expression in a new cell. Self is read under its cell's shared lock
// and an expression operand under its own, taken second; one lock when both share a cell.
ExprContent combine_general(Op op, const ExprContent& self, const OperandRef& operand);
// `self * x` held in place when self is a small product and the product stays small; none
// otherwise.
inline std::optional<SmallProduct> small_times(const ExprContent& self, const tessaro_core::VarRef& x) {
  const SmallProduct* product = self.small();
  if (product == nullptr) return std::nullopt;
  return product->times(x);
}
// The same, with a small product times a variable made in place when it stays small.
inline ExprContent combine(Op op, const ExprContent& self, const OperandRef& operand) {
  const auto* var = std::get_if<const tessaro_core::VarRef*>(&operand);
  if (op == Op::Mul && var != nullptr) {
    if (auto larger = small_times(self, **var)) return ExprContent(std::move(*larger));
  }
  return combine_general(op, self, operand);
}
// `self op= operand` on an expression of the caller's, an expression operand read under its lock.
void combine_into(Op op, Expression& self, const OperandRef& operand);
// `self op= operand` in place under self's exclusive lock. An operand that shares the cell is
// taken as it is before the change.
void combine_in_place(Op op, const ExprContent& self, const OperandRef& operand);

namespace detail {

// `operator_member` for an operand that the exact types do not tell, kept out of its frame.
template <class D, ExprContent (*Body)(const typename D::Content&, const OperandRef&)>
[[gnu::noinline]] PyObject* operator_member_matched(const typename D::Content& receiver, PyObject* operand) {
  OperandMatch other;
  if (!other.match_rest(operand)) return frame::not_implemented();
  return make_expression([&] { return Body(receiver, other.get()); });
}

}  // namespace detail

// The member of a binary operator of class `D`: `Body(receiver, operand)` as a new expression. A
// receiver that cannot be borrowed, or an operand that fits nothing, is answered with
// NotImplemented.
template <class D, ExprContent (*Body)(const typename D::Content&, const OperandRef&)>
PyObject* operator_member(PyObject* self, PyObject* operand) {
  frame::Borrow borrow;
  const typename D::Content* receiver = frame::Class<D>::try_ref(self, borrow);
  if (receiver == nullptr) return frame::not_implemented();
  // The exact types take no `OperandMatch`: 9 instructions per term of quicksum of products, 11 of
  // `+=` of products.
  OperandRef exact;
  if (!OperandMatch::exact(operand, exact)) return detail::operator_member_matched<D, Body>(*receiver, operand);
  return make_expression([&] { return Body(*receiver, exact); });
}

// The refusals of `**`, each true or false with the error set: a modulo (PyTessaroError), a
// negative exponent (ValueError).
bool no_modulo(PyObject* modulo);
bool non_negative(long long exponent);

}  // namespace tessaro_python::expression
