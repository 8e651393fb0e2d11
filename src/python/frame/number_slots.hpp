// The binary number slots of the classes with operators: the slot of `a op b` runs the direct
// member with `a` as receiver and, when that answers NotImplemented, the reflected member with `b`
// as receiver. An error of the direct member is raised at once.
//
//   const SlotEntry ops_slots[] = {frame::slot<Py_nb_add, &frame::binary_slot<&add, &radd>>()};
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace tessaro_python::frame {

using BinaryMember = PyObject* (*)(PyObject* self, PyObject* operand);

template <BinaryMember Direct, BinaryMember Reflected>
PyObject* binary_slot(PyObject* a, PyObject* b) {
  PyObject* result = Direct(a, b);
  if (result != Py_NotImplemented) return result;
  Py_DECREF(result);
  return Reflected(b, a);
}

}  // namespace tessaro_python::frame
