// `PyConstraint(lhs, rhs, cmp, name=None)`, and the construction that the comparisons of
// expressions and variables share.
#include <utility>

#include "core/ops/arithmetic.hpp"
#include "python/args/elementary.hpp"
#include "python/constraint/constraint.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::constraint {
namespace {

using args::OpsOther;
using tessaro_core::Expression;
using tessaro_core::VarRef;

// The expression x alone, checked to exist.
Expression single(const VarRef& x) {
  Expression e(x.env());
  e += x;
  return e;
}

// lhs - rhs, and the right-hand number it leaves.
std::pair<Expression, double> difference(const OpsOther::Payload& lhs, const OpsOther::Payload& rhs) {
  // The order of the sides is kept, so the comparator never has to be flipped. A number on either
  // side stays out of the expression and is returned as the second value; in the other cases that
  // value is 0.
  switch (lhs.index()) {
    case OpsOther::kExpr: {
      const auto& e = std::get<OpsOther::kExpr>(lhs);
      switch (rhs.index()) {
        case OpsOther::kExpr: {
          const auto& f = std::get<OpsOther::kExpr>(rhs);
          // When both sides are the same cell, one read guard serves both operands, so the cell is
          // not locked a second time while already held.
          if (f.same_cell(e)) {
            const auto both = e.access<expression::Use::Read>();
            return {*both - *both, 0.0};
          }
          // The subtraction works in place on a copy, which leaves the caller's left-hand
          // expression unchanged.
          Expression d = e.copy();
          d -= *f.access<expression::Use::Read>();
          return {std::move(d), 0.0};
        }
        case OpsOther::kVar: return {e.copy() - std::get<OpsOther::kVar>(rhs), 0.0};
        // For x + 1 against 5 this returns x + 1 and 5; the constant 1 is still inside the
        // expression at this point.
        default: return {e.copy(), std::get<OpsOther::kNum>(rhs)};
      }
    }
    case OpsOther::kVar: {
      const VarRef& x = std::get<OpsOther::kVar>(lhs);
      switch (rhs.index()) {
        case OpsOther::kExpr: return {x - std::get<OpsOther::kExpr>(rhs).copy(), 0.0};
        case OpsOther::kVar: return {x - std::get<OpsOther::kVar>(rhs), 0.0};
        default: return {single(x), std::get<OpsOther::kNum>(rhs)};
      }
    }
    default: {
      const double p = std::get<OpsOther::kNum>(lhs);
      switch (rhs.index()) {
        // With a number on the left, both parts are negated: 5 <= x means 5 - x <= 0, which is
        // returned as -x with -5, to be read as -x <= -5.
        case OpsOther::kExpr: return {-std::get<OpsOther::kExpr>(rhs).copy(), -p};
        case OpsOther::kVar: return {-single(std::get<OpsOther::kVar>(rhs)), -p};
        default: break;
      }
      throw errors::PythonException(errors::ExceptionClass::PyTessaroError,
                                    "cannot create a constraint from two numerical values.");
    }
  }
}

// Puts the finished constraint in a new cell, so each constructor call yields an object that
// shares its constraint with neither operand.
PyConstraint::Content new_object(const OpsOther::Payload& lhs, const OpsOther::Payload& rhs,
                                 tessaro_core::Comparator cmp, std::optional<std::string> name) {
  return PyConstraint::Content(make_constraint(lhs, rhs, cmp, std::move(name)));
}

const frame::Block<PyConstraint,
                   frame::Constructor<&new_object, OpsOther, OpsOther, args::Instance<types::PyComparator>, args::Str>>
    creation_block;

}  // namespace

tessaro_core::Constraint make_constraint(const OpsOther::Payload& lhs, const OpsOther::Payload& rhs,
                                         tessaro_core::Comparator cmp, std::optional<std::string> name) {
  // If combining the sides throws, the constraint is never built and the name is not looked at.
  // The number r is passed on next to the expression, whose own constant is left for the
  // Constraint constructor to deal with.
  auto [d, r] = difference(lhs, rhs);
  return tessaro_core::Constraint(std::move(d), r, cmp, std::move(name));
}

PyObject* new_constraint(tessaro_core::Constraint constraint) {
  return frame::Class<PyConstraint>::create(PyConstraint::Content(std::move(constraint)));
}

}  // namespace tessaro_python::constraint
