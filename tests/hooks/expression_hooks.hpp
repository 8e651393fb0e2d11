/*
 * Python-callable functions that put expressions, models and environments into rare states; being
 * noexcept, they report failure as nullptr with a Python error set.
 */
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace tessaro_hooks {

PyObject* objective_view(PyObject*, PyObject* object) noexcept;
PyObject* set_objective(PyObject*, PyObject* args) noexcept;
PyObject* remove_variable(PyObject*, PyObject* object) noexcept;
PyObject* unlink_partner(PyObject*, PyObject* object) noexcept;
PyObject* check_invariants(PyObject*, PyObject* object) noexcept;

}  // namespace tessaro_hooks
