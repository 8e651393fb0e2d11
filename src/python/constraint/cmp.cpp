// `==` compares constraints structurally, names included; `equal_contents` through variable
// names, without the names. Both read two cells, self's first; one lock when they share a cell.
#include "python/args/constraint.hpp"
#include "python/constraint/constraint.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/compare.hpp"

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

bool equal_contents(const Cell& mine, const Cell& other) {
  return compare_cells(mine, other, [](const Constraint& a, const Constraint& b) { return a.equal_contents(b); });
}

const frame::Block<PyConstraint,
                   frame::Method<"equal_contents($self, other)", &equal_contents, args::PyCArg>,
                   frame::Slot<Py_tp_richcompare,
                               &frame::rich_compare<&frame::equality<PyConstraint, args::PyCArg, &equal>>>>
    cmp_block;

}  // namespace
}  // namespace tessaro_python::constraint
