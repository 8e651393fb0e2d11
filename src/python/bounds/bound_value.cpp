/*
 * Converts one bound side between Python and the library, and gives concrete and lazy bounds a
 * common two-sided form. The class object, None and numbers are tried in turn, with instances of
 * the class last.
 */
#include "python/bounds/bounds.hpp"

#include "python/errors/exception_classes.hpp"
#include "python/frame/into_python.hpp"
#include "python/frame/object.hpp"

namespace tessaro_python::bounds {

using tessaro_types::Bound;

tessaro_types::LazyBounds BoundsContent::sides() const {
  if (const auto* concrete = std::get_if<tessaro_types::Bounds>(&form)) return {concrete->lower, concrete->upper};
  return std::get<tessaro_types::LazyBounds>(form);
}

bool BoundValue::extract(PyObject* object, std::optional<Payload>& out) {
  using Unbounded = frame::Class<PyUnbounded>;
  // The class object itself, not a subclass of it.
  if (object == reinterpret_cast<PyObject*>(Unbounded::type())) {
    out.emplace(Bound::unbounded());
    return true;
  }
  if (object == Py_None) {
    // Fills the outer optional with an empty side: the conversion succeeded and the side is not
    // given.
    out.emplace(std::nullopt);
    return true;
  }
  const double value = PyFloat_CheckExact(object) ? PyFloat_AS_DOUBLE(object)
                                                    : frame::python_code::float_as_double(object);
  // -1.0 is both a valid bound and the failure result of the float conversion, so it is refused
  // only with an error pending.
  if (!(value == -1.0 && PyErr_Occurred())) {
    out.emplace(Bound(value));
    return true;
  }
  PyErr_Clear();
  if (Unbounded::is_instance(object)) {
    frame::Borrow borrow;
    if (Unbounded::extract_ref(object, borrow) != nullptr) {
      out.emplace(Bound::unbounded());
      return true;
    }
    PyErr_Clear();
  }
  PyErr_SetString(errors::exception_class(errors::ExceptionClass::PyTessaroError),
                  "Expected float, None, or 'Unbounded'");
  return false;
}

PyObject* BoundValue::to_python(const Payload& side) {
  if (!side) Py_RETURN_NONE;
  // The class object is shared, so the caller gets a new reference to it.
  if (!side->is_bounded()) return Py_NewRef(reinterpret_cast<PyObject*>(frame::Class<PyUnbounded>::type()));
  return PyFloat_FromDouble(side->value());
}

}  // namespace tessaro_python::bounds
