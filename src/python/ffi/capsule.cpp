/*
 * Admits an argument by its exact type alone; the capsule's name is left for `read_capsule` to
 * check.
 */
#include "python/ffi/capsule.hpp"

namespace tessaro_python::ffi {

bool Capsule::extract(PyObject* object, std::optional<Payload>& out) {
  if (!PyCapsule_CheckExact(object)) {
    frame::set_cast_error(object, "PyCapsule");
    return false;
  }
  out.emplace(frame::PyRef::borrow(object));
  return true;
}

}  // namespace tessaro_python::ffi
