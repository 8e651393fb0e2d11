// Environments compare by id and contents; `equal_contents` by contents alone, one way.
#include "python/args/env.hpp"
#include "python/environment/environment.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/compare.hpp"
#include "python/frame/members.hpp"

namespace tessaro_python::environment {
namespace {

using tessaro_core::ArcEnv;

constinit frame::Signature<1> equal_contents_signature{"PyEnvironment", "equal_contents", {"other"}, 1};

PyObject* equal_contents(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!equal_contents_signature.match(args, nargs, kwnames, a)) return nullptr;
  std::optional<ArcEnv> other;
  if (!frame::convert<args::PyEnvArg>("other", a[0], other)) return nullptr;
  frame::SharedRef<PyEnvironment> env(self);
  if (!env) return nullptr;
  return PyBool_FromLong(env->equal_contents(*other));
}

// The contents are compared only when the ids match; each id is read under its own lock.
bool same_environment(const ArcEnv& env, const ArcEnv& other) {
  return env.id() == other.id() && env.equal_contents(other);
}

const frame::MemberEntry cmp_members[] = {
    frame::method<&equal_contents>("equal_contents", "equal_contents($self, other)\n--\n\n"),
};
const frame::SlotEntry cmp_slots[] = {
    frame::slot<Py_tp_richcompare,
                &frame::rich_compare<&frame::equality<PyEnvironment, args::PyEnvArg, &same_environment>>>(),
};
frame::MemberBlock cmp_block{PyEnvironment::state(), cmp_members, cmp_slots};

}  // namespace
}  // namespace tessaro_python::environment
