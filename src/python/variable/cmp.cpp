// `x.is_equal(other)`: the same id, and x's environment content-equal to other's. No liveness
// check. `==`, `<=` and `>=` build constraints; `==` between two variables is refused.
#include "python/args/var.hpp"
#include "python/expression/comparison.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/compare.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::variable {
namespace {

using tessaro_core::Comparator;
using tessaro_core::VarRef;

// VarRef's own == gives a plain bool here, whereas Python's == on a variable goes through compare
// below.
bool is_equal(const VarRef& var, const VarRef& other) { return var == other; }

template <Comparator C>
PyObject* compare(PyObject* self, PyObject* other) {
  frame::Borrow borrow;
  const VarRef* x = frame::Class<PyVariable>::try_ref(self, borrow);
  // NotImplemented rather than an error lets Python try the other operand's comparison.
  if (x == nullptr) return frame::not_implemented();
  // The variable goes in as the kVar alternative, with other still a raw Python object. The final
  // flag is true for Eq alone, so x <= y and x >= y pass false.
  return expression::constraint_from(args::OpsOther::Payload(std::in_place_index<args::OpsOther::kVar>, *x), other,
                                     C, C == Comparator::Eq);
}

// The handlers are passed in the order Eq, Le, Ge; none is given for !=, < or >.
const frame::Block<PyVariable,
                   frame::Method<"is_equal($self, other)", &is_equal, args::PyVarArg>,
                   frame::Slot<Py_tp_richcompare,
                               &frame::rich_compare<&compare<Comparator::Eq>, &compare<Comparator::Le>,
                                                    &compare<Comparator::Ge>>>>
    cmp_block;

}  // namespace
}  // namespace tessaro_python::variable
