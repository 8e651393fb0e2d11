// `==` compares constraints structurally, names included; `equal_contents` through variable
// names, without the names. Both read two cells, self's first; one lock when they share a cell.
#include "python/args/constraint.hpp"
#include "python/constraint/constraint.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/compare.hpp"
#include "python/frame/members.hpp"

namespace tessaro_python::constraint {
namespace {

using Cell = PyConstraint::Content;
using tessaro_core::Constraint;

template <class Compare>
bool compare_cells(const Cell& mine, const Cell& other, Compare&& compare) {
  const auto a = mine.read();
  if (other.same(mine)) return compare(*a, *a);
  const auto b = other.read();
  return compare(*a, *b);
}

bool equal(const Cell& mine, const Cell& other) {
  return compare_cells(mine, other, [](const Constraint& a, const Constraint& b) { return a == b; });
}

constinit frame::Signature<1> equal_contents_signature{"PyConstraint", "equal_contents", {"other"}, 1};

PyObject* equal_contents(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!equal_contents_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::SharedRef<PyConstraint> cell(self);
  if (!cell) return nullptr;
  std::optional<Cell> other;
  if (!frame::convert<args::PyCArg>("other", a[0], other)) return nullptr;
  return PyBool_FromLong(
      compare_cells(*cell, *other, [](const Constraint& a, const Constraint& b) { return a.equal_contents(b); }));
}

const frame::MemberEntry cmp_members[] = {
    frame::method<&equal_contents>("equal_contents", "equal_contents($self, other)\n--\n\n"),
};
const frame::SlotEntry cmp_slots[] = {
    frame::slot<Py_tp_richcompare, &frame::rich_compare<&frame::equality<PyConstraint, args::PyCArg, &equal>>>(),
};
frame::MemberBlock cmp_block{PyConstraint::state(), cmp_members, cmp_slots};

}  // namespace
}  // namespace tessaro_python::constraint
