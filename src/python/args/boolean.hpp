#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>
#include <optional>

#include "python/frame/python_errors.hpp"

namespace tessaro_python::args {

// A Python bool, nothing else: an int is refused with "'int' object cannot be cast as 'PyBool'".
struct Bool {
  using Payload = bool;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    if (!PyBool_Check(object)) {
      frame::set_cast_error(object, "PyBool");
      return false;
    }
    out.emplace(object == Py_True);
    return true;
  }
};

// A Python bool or a NumPy boolean scalar (its type `numpy.bool`, `numpy.bool_` before NumPy 2),
// read strictly: no truthiness, so an int is refused as `Bool` refuses it. NumPy is not imported.
struct BoolScalar {
  using Payload = bool;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    PyTypeObject* type = Py_TYPE(object);
    if (std::strcmp(type->tp_name, "numpy.bool") != 0 && std::strcmp(type->tp_name, "numpy.bool_") != 0) {
      return Bool::extract(object, out);
    }
    if (type->tp_as_number == nullptr || type->tp_as_number->nb_bool == nullptr) {
      PyErr_Format(PyExc_TypeError, "object of type '%s' does not define a '__bool__' conversion", type->tp_name);
      return false;
    }
    const int truth = type->tp_as_number->nb_bool(object);
    if (truth < 0) return false;
    out.emplace(truth != 0);
    return true;
  }
};

}  // namespace tessaro_python::args
