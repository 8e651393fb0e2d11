#include "python/args/adapter.hpp"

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
  if (_PyObject_LookupAttr(object, cache, &value) < 0) PyErr_Clear();
  return value;
}

bool plain_value(PyObject* object) noexcept {
  return object == Py_None || PyBool_Check(object) || PyLong_CheckExact(object) || PyFloat_CheckExact(object) ||
         PyUnicode_CheckExact(object) || PyTuple_CheckExact(object) || PyList_CheckExact(object);
}

}  // namespace tessaro_python::args::detail
