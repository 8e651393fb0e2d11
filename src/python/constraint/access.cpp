// What a constraint holds: its name, a copy of its left-hand side, its right-hand number and its
// comparator.
#include "python/constraint/constraint.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/text_slots.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::constraint {
namespace {

PyObject* name(PyObject* self) {
  frame::SharedRef<PyConstraint> cell(self);
  if (!cell) return nullptr;
  return frame::new_str(cell->read()->name());
}

// A new expression object on a copy, bound to the same environment.
PyObject* lhs(PyObject* self) {
  frame::SharedRef<PyConstraint> cell(self);
  if (!cell) return nullptr;
  tessaro_core::Expression copy = cell->read()->lhs();
  return expression::new_expression(std::move(copy));
}

PyObject* rhs(PyObject* self) {
  frame::SharedRef<PyConstraint> cell(self);
  if (!cell) return nullptr;
  return PyFloat_FromDouble(cell->read()->rhs());
}

PyObject* comparator(PyObject* self) {
  frame::SharedRef<PyConstraint> cell(self);
  if (!cell) return nullptr;
  return frame::Class<types::PyComparator>::create(cell->read()->comparator());
}

const frame::MemberEntry access_members[] = {
    frame::getter("name", &name),
    frame::getter("lhs", &lhs),
    frame::getter("rhs", &rhs),
    frame::getter("comparator", &comparator),
};
frame::MemberBlock access_block{PyConstraint::state(), access_members, {}};

}  // namespace
}  // namespace tessaro_python::constraint
