// What a constraint holds: its name, a copy of its left-hand side, its right-hand number and its
// comparator.
#include <string>

#include "python/classes.hpp"
#include "python/constraint/constraint.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/bind.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::constraint {
namespace {

using Cell = PyConstraint::Content;

std::string name(const Cell& cell) { return cell.read()->name(); }

// A new expression object on a copy, bound to the same environment.
PyObject* lhs(const Cell& cell) {
  tessaro_core::Expression copy = cell.read()->lhs();
  return expression::new_expression(std::move(copy));
}

double rhs(const Cell& cell) { return cell.read()->rhs(); }

tessaro_core::Comparator comparator(const Cell& cell) { return cell.read()->comparator(); }

const frame::Block<PyConstraint,
                   frame::Getter<"name", &name>,
                   frame::Getter<"lhs", &lhs>,
                   frame::Getter<"rhs", &rhs>,
                   frame::Getter<"comparator", &comparator>>
    access_block;

}  // namespace
}  // namespace tessaro_python::constraint
