#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace tessaro_python::expression {

// Adds the module function `quicksum(iterable, start=None)` to `module`; false with the error set.
bool add_quicksum(PyObject* module);

}  // namespace tessaro_python::expression
