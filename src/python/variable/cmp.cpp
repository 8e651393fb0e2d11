// `x.is_equal(other)`: the same id, and x's environment content-equal to other's. No liveness
// check. `==`, `<=` and `>=` build constraints; `==` between two variables is refused.
#include "python/args/var.hpp"
#include "python/expression/comparison.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/compare.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::variable {
namespace {

constinit frame::Signature<1> is_equal_signature{"PyVariable", "is_equal", {"other"}, 1};

PyObject* is_equal(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!is_equal_signature.match(args, nargs, kwnames, a)) return nullptr;
  std::optional<tessaro_core::VarRef> other;
  if (!frame::convert<args::PyVarArg>("other", a[0], other)) return nullptr;
  frame::SharedRef<PyVariable> var(self);
  if (!var) return nullptr;
  return PyBool_FromLong(*var == *other);
}

template <tessaro_core::Comparator C>
PyObject* compare(PyObject* self, PyObject* other) {
  frame::Borrow borrow;
  const tessaro_core::VarRef* x = frame::Class<PyVariable>::try_ref(self, borrow);
  if (x == nullptr) return frame::not_implemented();
  return expression::constraint_from(args::OpsOther::Payload(std::in_place_index<args::OpsOther::kVar>, *x), other,
                                     C, C == tessaro_core::Comparator::Eq);
}

const frame::MemberEntry cmp_members[] = {
    frame::method<&is_equal>("is_equal", "is_equal($self, other)\n--\n\n"),
};
const frame::SlotEntry cmp_slots[] = {
    frame::slot<Py_tp_richcompare,
                &frame::rich_compare<&compare<tessaro_core::Comparator::Eq>, &compare<tessaro_core::Comparator::Le>,
                                     &compare<tessaro_core::Comparator::Ge>>>(),
};
frame::MemberBlock cmp_block{PyVariable::state(), cmp_members, cmp_slots};

}  // namespace
}  // namespace tessaro_python::variable
