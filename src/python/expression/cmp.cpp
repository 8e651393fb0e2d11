// Comparisons of expressions: `==`, `<=` and `>=` build constraints (a tuple operand names it);
// `is_equal` compares structurally, `equal_contents` through variable names.
#include "python/args/expr.hpp"
#include "python/constraint/constraint.hpp"
#include "python/expression/comparison.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/compare.hpp"

namespace tessaro_python::expression {
namespace {

using tessaro_core::Comparator;

template <Comparator C>
PyObject* compare(PyObject* self, PyObject* other) {
  frame::Borrow borrow;
  const ExprContent* content = frame::Class<PyExpression>::try_ref(self, borrow);
  if (content == nullptr) return frame::not_implemented();
  return constraint_from(args::OpsOther::Payload(std::in_place_index<args::OpsOther::kExpr>, *content), other, C);
}

// The two expressions under their read locks, self's first (a view's model first when only one
// side is a view); one lock when both share a cell.
template <class Compare>
bool compare_contents(const ExprContent& mine, const ExprContent& other, Compare&& compare) {
  if (other.same_cell(mine)) {
    const auto both = mine.access<Use::Read>();
    return compare(*both, *both);
  }
  const bool other_first = other.is_view() && !mine.is_view();
  const ExprContent& first = other_first ? other : mine;
  const ExprContent& second = other_first ? mine : other;
  const auto a = first.access<Use::Read>();
  const auto b = second.access<Use::Read>();
  return other_first ? compare(*b, *a) : compare(*a, *b);
}

bool is_equal(const ExprContent& content, const ExprContent& other) {
  return compare_contents(content, other, [](const Expression& x, const Expression& y) { return x.same_terms(y); });
}

// One-sided; with exactly one view, the view's objective is checked against the other side.
bool equal_contents(const ExprContent& content, const ExprContent& other) {
  const bool view_first = other.is_view() && !content.is_view();
  return compare_contents(content, other, [&](const Expression& x, const Expression& y) {
    return view_first ? y.equal_contents(x) : x.equal_contents(y);
  });
}

const frame::Block<PyExpression,
                   frame::Method<"is_equal($self, other)", &is_equal, args::PyExprArg>,
                   frame::Method<"equal_contents($self, other)", &equal_contents, args::PyExprArg>,
                   frame::Slot<Py_tp_richcompare,
                               &frame::rich_compare<&compare<Comparator::Eq>, &compare<Comparator::Le>,
                                                    &compare<Comparator::Ge>>>>
    cmp_block;

}  // namespace
}  // namespace tessaro_python::expression
