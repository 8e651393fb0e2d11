// The properties and the hash of a variable, each read from its environment after checking that
// the variable still exists there.
#include <cstdint>
#include <string>

#include "python/bounds/bounds.hpp"
#include "python/classes.hpp"
#include "python/environment/environment.hpp"
#include "python/frame/bind.hpp"
#include "python/types/enums.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::variable {
namespace {

using tessaro_core::VarRef;

std::string name_of(const VarRef& var) { return var.name(); }

std::uint64_t id_of(const VarRef& var) {
  var.check_living();
  return var.id();
}

tessaro_types::Vtype vtype_of(const VarRef& var) { return var.vtype(); }

// A copy of the variable's concrete bounds, not linked to the variable.
bounds::PyBounds::Content bounds_of(const VarRef& var) {
  return bounds::PyBounds::Content(bounds::BoundsContent{var.bounds()});
}

tessaro_core::ArcEnv environment_of(const VarRef& var) {
  var.check_living();
  return var.env();
}

// SipHash-1-3 of the name, as CPython hashes the bytes of the name followed by 0xff: equal names
// hash alike in every environment and every process. The slot's receiver is a variable, and a
// variable is never borrowed.
Py_hash_t hash_of(PyObject* self) {
  const auto value = static_cast<Py_hash_t>(frame::Class<PyVariable>::content(self).hash());
  return value == -1 ? -2 : value;
}

const frame::Block<PyVariable,
                   frame::Getter<"id", &id_of>,
                   frame::Getter<"name", &name_of>,
                   frame::Getter<"bounds", &bounds_of>,
                   frame::Getter<"vtype", &vtype_of>,
                   frame::Getter<"environment", &environment_of>,
                   frame::Slot<Py_tp_hash, &hash_of>>
    access_block;

}  // namespace
}  // namespace tessaro_python::variable
