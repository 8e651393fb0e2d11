/*
 * Integer conversion shared by the enumeration comparison and the modulo check of a variable's
 * power, which both answer NotImplemented when it fails.
 */
#include "python/types/enum_class.hpp"

#include "python/frame/into_python.hpp"

namespace tessaro_python::types {

bool as_int64(PyObject* object, long long& out) {
  if (!PyIndex_Check(object)) return false;
  PyObject* index = frame::python_code::number_index(object);
  if (index == nullptr) {
    PyErr_Clear();
    return false;
  }
  int overflow = 0;
  const long long value = frame::python_code::exact_long_as_long_long_and_overflow(index, &overflow);
  frame::python_code::drop(index);
  // -1 is also a valid value, so it counts as a failure only with an error pending.
  if (overflow != 0 || (value == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return false;
  }
  out = value;
  return true;
}

}  // namespace tessaro_python::types
