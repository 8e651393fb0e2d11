// Adding attributes to the module: each name is appended to the module's `__all__` (made on the
// first addition) and then set.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <span>

#include "python/frame/class_state.hpp"

namespace tessaro_python::frame {

// Takes over `value` (null: the pending error fails the addition). False with the error set.
bool module_add_object(PyObject* module, const char* name, PyObject* value);
bool module_add_str(PyObject* module, const char* name, const char* value);
// Adds the function that `definition` describes (kept for the process), bound to the module.
bool module_add_function(PyObject* module, PyMethodDef& definition);
// Adds the class's type object, built now if it does not exist yet, under the class name.
bool add_class(PyObject* module, ClassState& cls);
// Every class of the module, built or declared, in the module's order (defined with the module).
std::span<ClassState* const> module_classes() noexcept;
// Whether the module adds the class as an attribute at import: a class built at start-up that has
// content (a class that is only declared is left out).
bool is_module_attribute(const ClassState& cls) noexcept;
// Adds the classes that are module attributes, in the module's order.
bool add_module_classes(PyObject* module);

// For another extension module of this project that works on the very objects of `tessaro._ts`
// (the test hooks): takes the type objects of the classes that `module` has as attributes instead
// of building its own. False with the error set.
bool adopt_module_classes(PyObject* module);

}  // namespace tessaro_python::frame
