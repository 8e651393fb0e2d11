// `PyEnvironment()` and `PyEnvironment._from_ctx()`.
#include "python/environment/active.hpp"
#include "python/environment/environment.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"

namespace tessaro_python::environment {
namespace {

using Env = frame::Class<PyEnvironment>;

constinit frame::Signature<0> new_signature{"PyEnvironment", "__new__", {}, 0};

// A new, empty environment with a fresh id.
PyObject* new_environment(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  frame::Signature<0>::Arguments a;
  if (!new_signature.match(args, kwargs, a)) return nullptr;
  return Env::create_of_type(tessaro_core::ArcEnv(), type);
}

// The active environment, shared.
PyObject* from_ctx(PyObject*) { return Env::create(get_active_environment()); }

const frame::MemberEntry creation_members[] = {
    frame::class_method<&from_ctx>("_from_ctx", "_from_ctx($cls)\n--\n\n"),
};
const frame::SlotEntry creation_slots[] = {frame::slot<Py_tp_new, &new_environment>()};
frame::MemberBlock creation_block{PyEnvironment::state(), creation_members, creation_slots};

}  // namespace
}  // namespace tessaro_python::environment
