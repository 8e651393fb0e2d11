#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>

#include "python/frame/python_errors.hpp"
#include "python/numpy/numpy.hpp"

namespace tessaro_python::args {

// A Python bool, nothing else: an int is refused with "'int' object cannot be cast as 'PyBool'"
// (or "'int' object cannot be converted to 'PyBool'" where the conversion reads so).
template <frame::Mismatch Text = frame::Mismatch::Cast>
struct BoolOf {
  using Payload = bool;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    if (!PyBool_Check(object)) {
      frame::set_cast_error(object, "PyBool", Text);
      return false;
    }
    out.emplace(object == Py_True);
    return true;
  }
};
using Bool = BoolOf<>;

// A Python bool or a NumPy boolean scalar (its type `numpy.bool`, `numpy.bool_` before NumPy 2),
// read strictly: no truthiness, so an int is refused as `Bool` refuses it. NumPy is not imported.
template <frame::Mismatch Text = frame::Mismatch::Cast>
struct BoolScalarOf {
  using Payload = bool;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    if (PyBool_Check(object)) {  // the common answer, before the NumPy type's name is compared
      out.emplace(object == Py_True);
      return true;
    }
    if (!numpy::is_bool_scalar(object)) return BoolOf<Text>::extract(object, out);
    const int truth = numpy::bool_scalar_truth(object);
    if (truth < 0) return false;
    out.emplace(truth != 0);
    return true;
  }
};
using BoolScalar = BoolScalarOf<>;

}  // namespace tessaro_python::args
