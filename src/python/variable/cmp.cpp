// `x.is_equal(other)`: the same id, and x's environment content-equal to other's. No liveness
// check.
#include "python/args/var.hpp"
#include "python/frame/arguments.hpp"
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

const frame::MemberEntry cmp_members[] = {
    frame::method<&is_equal>("is_equal", "is_equal($self, other)\n--\n\n"),
};
frame::MemberBlock cmp_block{PyVariable::state(), cmp_members, {}};

}  // namespace
}  // namespace tessaro_python::variable
