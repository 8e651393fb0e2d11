// `with env:` makes the environment the active one of the thread for the block.
#include "python/environment/active.hpp"
#include "python/environment/environment.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"

namespace tessaro_python::environment {
namespace {

using Env = frame::Class<PyEnvironment>;

// The `with` target: a new object on the same environment.
PyObject* enter_block(PyObject* self) {
  frame::SharedRef<PyEnvironment> env(self);
  if (!env) return nullptr;
  // Made first, so that a failure to make it cannot leave the slot filled.
  frame::PyRef target = frame::PyRef::steal(Env::create(*env));
  if (!target) return nullptr;
  set_active_environment(*env);
  return target.release();
}

constinit frame::Signature<3> exit_signature{
    "PyEnvironment", "__exit__", {"_exc_type", "_exc_value", "_traceback"}, 3};

// Empties the slot whichever environment is active; returns None, so an exception of the block
// is not suppressed.
PyObject* exit_block(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<3>::Arguments a;
  if (!exit_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::SharedRef<PyEnvironment> env(self);
  if (!env) return nullptr;
  clear_active_environment();
  Py_RETURN_NONE;
}

const frame::MemberEntry context_members[] = {
    frame::method<&enter_block>("__enter__", "__enter__($self)\n--\n\n"),
    frame::method<&exit_block>("__exit__", "__exit__($self, _exc_type, _exc_value, _traceback)\n--\n\n"),
};
frame::MemberBlock context_block{PyEnvironment::state(), context_members, {}};

}  // namespace
}  // namespace tessaro_python::environment
