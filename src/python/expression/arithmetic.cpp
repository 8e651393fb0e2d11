/*
 * Computes sums, differences and products of an expression with another expression, a variable or
 * a number, as a new expression or in place. Each entry point takes access to self where self is a
 * content, then resolves the operand's variant index to a typed value and passes both to one
 * template that picks the operator. Accesses stay alive until the result is complete, self's taken
 * before the operand's. Two small checks for the power operator set a Python error and return
 * false on refusal.
 */
#include "python/expression/arithmetic.hpp"

#include <type_traits>

#include "core/ops/arithmetic.hpp"
#include "python/errors/exception_classes.hpp"

namespace tessaro_python::expression {

using tessaro_core::VarRef;
constexpr std::size_t kExpr = args::OpsOther::kExpr;
constexpr std::size_t kVar = args::OpsOther::kVar;
constexpr std::size_t kNum = args::OpsOther::kNum;

namespace {

template <class Value>
void apply(Op op, Expression& self, const Value& value) {
  switch (op) {
    case Op::Add: self += value; return;
    case Op::Sub: self -= value; return;
    case Op::Mul: self *= value; return;
  }
}

// Products, sums and differences with an expression or a variable are made directly; the other
// results start from a copy of self (which shares the stores of a large one).
template <class Value>
Expression apply_new(Op op, const Expression& self, const Value& value) {
  // Decided at compile time, so the named functions are never instantiated for a number. With a
  // number, `e - 3.0` copies `e` and subtracts 3.0 from the copy; self is const and stays as it
  // was.
  if constexpr (std::is_same_v<Value, Expression> || std::is_same_v<Value, VarRef>) {
    switch (op) {
      case Op::Add: return tessaro_core::sum(self, value);
      case Op::Sub: return tessaro_core::difference(self, value);
      case Op::Mul:
        if constexpr (std::is_same_v<Value, Expression>) {
          return self * value;
        } else {
          return tessaro_core::product(self, value);
        }
    }
  }
  Expression result = self;
  apply(op, result, value);
  return result;
}

// The small product that a sum or a difference adds, read in place; null for any other operand.
const SmallProduct* added_product(Op op, const OperandRef& operand) noexcept {
  // A multiplication is left out because `add_to` can only add or subtract the product. The index
  // is checked before `std::get`, which would throw on another alternative.
  return op != Op::Mul && operand.index() == kExpr ? std::get<kExpr>(operand)->small() : nullptr;
}

}  // namespace

ExprContent combine_general(Op op, const ExprContent& self, const OperandRef& operand) {
  // A sum or a difference only shares the stores of self.
  const auto mine = op == Op::Mul ? self.access<Use::Read, Span::NoPython>()
                                   : self.access<Use::SumLeft, Span::NoPython>();
  switch (operand.index()) {
    case kExpr: {
      const ExprContent& other = *std::get<kExpr>(operand);
      // Asked only after self's access: if both operands are one object holding a small product,
      // that access has already moved it into a cell, so this is null and the shared-cell case
      // below takes over.
      if (const SmallProduct* product = other.small()) {
        return ExprContent::produce([&] { return apply_new(op, *mine, product->expression()); });
      }
      // Both sides are read through the access already held, so one lock is not taken twice by the
      // same thread.
      if (other.same_cell(self)) return ExprContent::produce([&] { return apply_new(op, *mine, *mine); });
      const auto theirs = other.access<Use::Read, Span::NoPython>();
      return ExprContent::produce([&] { return apply_new(op, *mine, *theirs); });
    }
    case kVar: return ExprContent::produce([&] { return apply_new(op, *mine, *std::get<kVar>(operand)); });
    default: return ExprContent::produce([&] { return apply_new(op, *mine, std::get<kNum>(operand)); });
  }
}

// Self is a plain expression of the caller's and takes no lock here; only an expression operand
// does. The flag given to `add_to` marks a subtraction.
void combine_into(Op op, Expression& self, const OperandRef& operand) {
  if (const SmallProduct* product = added_product(op, operand)) return product->add_to(self, op == Op::Sub);
  switch (operand.index()) {
    case kExpr: {
      const auto theirs = std::get<kExpr>(operand)->access<Use::Read, Span::NoPython>();
      apply(op, self, *theirs);
      return;
    }
    case kVar: apply(op, self, *std::get<kVar>(operand)); return;
    default: apply(op, self, std::get<kNum>(operand)); return;
  }
}

void combine_in_place(Op op, const ExprContent& self, const OperandRef& operand) {
  if (const SmallProduct* product = added_product(op, operand)) {
    const auto mine = self.access<Use::Write, Span::NoPython>();
    return product->add_to(*mine, op == Op::Sub);
  }
  if (operand.index() == kExpr) {
    const ExprContent& other = *std::get<kExpr>(operand);
    const auto mine = self.access<Use::Write, Span::NoPython>();
    // Self's exclusive lock is already held here, so asking for a shared one on the same cell
    // would wait for itself.
    if (other.same_cell(self)) {
      // The operand as it stands, read whole: what the expression holds back is placed first.
      mine->settle();
      // The copy keeps the right side fixed while the left changes: for `e *= e` with e = x + 1,
      // both factors stay x + 1 throughout.
      const Expression before = *mine;
      apply(op, *mine, before);
      return;
    }
    const auto theirs = other.access<Use::Read, Span::NoPython>();
    apply(op, *mine, *theirs);
    return;
  }
  const auto mine = self.access<Use::Write, Span::NoPython>();
  if (operand.index() == kVar) {
    apply(op, *mine, *std::get<kVar>(operand));
  } else {
    apply(op, *mine, std::get<kNum>(operand));
  }
}

// Python passes None as the third argument of the power slot for a plain `a ** b`; only `pow(a, b,
// m)` brings another value.
bool no_modulo(PyObject* modulo) {
  if (modulo == Py_None) return true;
  PyErr_SetString(errors::exception_class(errors::ExceptionClass::PyTessaroError),
                  "the 'modulo' parameter is not supported.");
  return false;
}

// Zero passes; -1 is refused.
bool non_negative(long long exponent) {
  if (exponent >= 0) return true;
  PyErr_Format(PyExc_ValueError, "Expected a non-negative number, received: %lld", exponent);
  return false;
}

}  // namespace tessaro_python::expression
