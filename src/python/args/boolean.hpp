#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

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

}  // namespace tessaro_python::args
