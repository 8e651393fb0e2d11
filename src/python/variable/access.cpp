// The properties and the hash of a variable, each read from its environment after checking that
// the variable still exists there.
#include <cstdint>

#include "python/bounds/bounds.hpp"
#include "python/environment/environment.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/types/enums.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::variable {
namespace {

PyObject* name_of(PyObject* self) {
  frame::SharedRef<PyVariable> var(self);
  if (!var) return nullptr;
  const std::string text = var->name();
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* id_of(PyObject* self) {
  frame::SharedRef<PyVariable> var(self);
  if (!var) return nullptr;
  var->check_living();
  return PyLong_FromUnsignedLong(var->id());
}

PyObject* vtype_of(PyObject* self) {
  frame::SharedRef<PyVariable> var(self);
  if (!var) return nullptr;
  return frame::Class<types::PyVtype>::create(var->vtype());
}

// A copy of the variable's concrete bounds, not linked to the variable.
PyObject* bounds_of(PyObject* self) {
  frame::SharedRef<PyVariable> var(self);
  if (!var) return nullptr;
  return frame::Class<bounds::PyBounds>::create(bounds::PyBounds::Content(bounds::BoundsContent{var->bounds()}));
}

PyObject* environment_of(PyObject* self) {
  frame::SharedRef<PyVariable> var(self);
  if (!var) return nullptr;
  var->check_living();
  return frame::Class<environment::PyEnvironment>::create(var->env());
}

// SipHash-1-3 of the name, as CPython hashes the bytes of the name followed by 0xff: equal names
// hash alike in every environment and every process.
Py_hash_t hash_of(PyObject* self) {
  frame::SharedRef<PyVariable> var(self);
  if (!var) return -1;
  const auto value = static_cast<Py_hash_t>(var->hash());
  return value == -1 ? -2 : value;
}

const frame::MemberEntry access_members[] = {
    frame::getter("id", &id_of),
    frame::getter("name", &name_of),
    frame::getter("bounds", &bounds_of),
    frame::getter("vtype", &vtype_of),
    frame::getter("environment", &environment_of),
};
const frame::SlotEntry access_slots[] = {frame::slot<Py_tp_hash, &hash_of>()};
frame::MemberBlock access_block{PyVariable::state(), access_members, access_slots};

}  // namespace
}  // namespace tessaro_python::variable
