// What an environment holds: its id, its variables, and whether a name is among them.
#include "python/args/elementary.hpp"
#include "python/environment/environment.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::environment {
namespace {

using Var = frame::Class<variable::PyVariable>;

PyObject* id(PyObject* self) {
  frame::SharedRef<PyEnvironment> env(self);
  if (!env) return nullptr;
  return PyLong_FromUnsignedLongLong(env->id());
}

PyObject* num_variables(PyObject* self) {
  frame::SharedRef<PyEnvironment> env(self);
  if (!env) return nullptr;
  return PyLong_FromSize_t(env->num_variables());
}

// One new `PyVariable` per variable, in environment order.
PyObject* variables(PyObject* self) {
  frame::SharedRef<PyEnvironment> env(self);
  if (!env) return nullptr;
  std::vector<tessaro_core::VarRef> vars = env->vars();
  frame::PyRef list = frame::PyRef::steal(PyList_New(static_cast<Py_ssize_t>(vars.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < vars.size(); ++i) {
    PyObject* var = Var::create(std::move(vars[i]));
    if (var == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), var);
  }
  return list.release();
}

constinit frame::Signature<1> get_variable_signature{"PyEnvironment", "get_variable", {"name"}, 1};

PyObject* get_variable(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!get_variable_signature.match(args, nargs, kwnames, a)) return nullptr;
  std::optional<std::string_view> name;
  if (!frame::convert<args::StrView>("name", a[0], name)) return nullptr;
  frame::SharedRef<PyEnvironment> env(self);
  if (!env) return nullptr;
  return Var::create(env->lookup(*name));
}

// `varname in env`
int contains(PyObject* self, PyObject* item) {
  std::optional<std::string_view> name;
  if (!frame::convert<args::StrView>("varname", item, name)) return -1;
  frame::SharedRef<PyEnvironment> env(self);
  if (!env) return -1;
  return env->contains(*name) ? 1 : 0;
}

const frame::MemberEntry access_members[] = {
    frame::getter("id", &id),
    frame::getter("num_variables", &num_variables),
    frame::method<&get_variable>("get_variable", "get_variable($self, name)\n--\n\n"),
    frame::method<&variables>("variables", "variables($self)\n--\n\n"),
};
const frame::SlotEntry access_slots[] = {frame::slot<Py_sq_contains, &contains>()};
frame::MemberBlock access_block{PyEnvironment::state(), access_members, access_slots};

}  // namespace
}  // namespace tessaro_python::environment
