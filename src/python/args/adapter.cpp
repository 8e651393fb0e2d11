/*
 * Helps an argument adapter look inside a wrapper object without leaving a Python error set,
 * whether the attribute is missing or its lookup raises.
 */
#include "python/args/adapter.hpp"
#include "python/frame/into_python.hpp"

namespace tessaro_python::args::detail {

PyObject* lookup_attribute(PyObject* object, PyObject*& cache, const char* name) {
  if (cache == nullptr) {
    cache = PyUnicode_InternFromString(name);
    if (cache == nullptr) {
      PyErr_Clear();
      return nullptr;
    }
  }
  PyObject* value = nullptr;
  // Unlike getattr(), a missing attribute makes no AttributeError object.
  if (frame::python_code::lookup_attr(object, cache, &value) < 0) PyErr_Clear();
  return value;
}

bool plain_value(PyObject* object) noexcept {
  // The exact checks let instances of Python subclasses of int, str or list go on to the lookup,
  // since those can carry attributes.
  return object == Py_None || PyBool_Check(object) || PyLong_CheckExact(object) || PyFloat_CheckExact(object) ||
         PyUnicode_CheckExact(object) || PyTuple_CheckExact(object) || PyList_CheckExact(object);
}

}  // namespace tessaro_python::args::detail
