// The binary number slots of the classes with operators: the slot of `a op b` runs the direct
// member with `a` as receiver and, when that answers NotImplemented, the reflected member with `b`
// as receiver. An error of the direct member is raised at once.
//
//   const SlotEntry ops_slots[] = {frame::slot<Py_nb_add, &frame::binary_slot<&add, &radd>>()};
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include "python/frame/into_python.hpp"

namespace tessaro_python::frame {

using BinaryMember = PyObject* (*)(PyObject* self, PyObject* operand);

template <BinaryMember Direct, BinaryMember Reflected>
PyObject* binary_slot(PyObject* a, PyObject* b) {
  // The interpreter's own floats and ints are no receiver of the module's classes: `2 * x` goes
  // to the reflected member at once.
  if (!PyFloat_CheckExact(a) && !PyLong_CheckExact(a)) {
    PyObject* result = Direct(a, b);
    if (result != Py_NotImplemented) return result;
    python_code::drop(result);
  }
  return Reflected(b, a);
}

}  // namespace tessaro_python::frame
