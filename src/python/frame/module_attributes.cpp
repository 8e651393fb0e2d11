/*
 * Connects the module object with the class states, in both directions. The additions of strings,
 * functions and classes all end in `module_add_object`, which gets the list of names from
 * `all_list` and takes over the new value. `adopt_module_classes` goes the other way and fills the
 * states from type objects that a module already has.
 */
#include "python/frame/module_attributes.hpp"

#include "error/fault.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/python_errors.hpp"

namespace tessaro_python::frame {
namespace {

// The module's `__all__`, created empty when the module has none yet.
PyRef all_list(PyObject* module) {
  PyRef all = PyRef::steal(python_code::get_attr_string(module, "__all__"));
  if (!all) {
    // Only a missing attribute means that there is no list yet; another error stays set and fails
    // the addition.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return {};
    PyErr_Clear();
    all = PyRef::steal(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return {};
    return all;
  }
  if (!PyList_Check(all.get())) {
    set_cast_error(all.get(), "list");
    return {};
  }
  return all;
}

}  // namespace

bool module_add_object(PyObject* module, const char* name, PyObject* value) {
  // Owned from the start, so that every early return releases the value.
  PyRef owned = PyRef::steal(value);
  if (!owned) return false;
  PyRef all = all_list(module);
  if (!all) return false;
  PyRef text = PyRef::steal(PyUnicode_FromString(name));
  if (!text) return false;
  TESSARO_CHECK(PyList_Append(all.get(), text.get()) == 0, "could not append __name__ to __all__");
  return PyObject_SetAttrString(module, name, owned.get()) == 0;
}

bool module_add_str(PyObject* module, const char* name, const char* value) {
  return module_add_object(module, name, PyUnicode_FromString(value));
}

bool module_add_function(PyObject* module, PyMethodDef& definition) {
  PyRef name = PyRef::steal(PyModule_GetNameObject(module));
  if (!name) return false;
  // The module's name becomes the function's `__module__`.
  return module_add_object(module, definition.ml_name, PyCFunction_NewEx(&definition, module, name.get()));
}

bool add_class(PyObject* module, ClassState& cls) {
  PyTypeObject* type = type_object_at_startup(cls);
  if (type == nullptr) return false;
  // The addition uses up one reference, so it is handed a new one.
  return module_add_object(module, cls.row->name(), Py_NewRef(reinterpret_cast<PyObject*>(type)));
}

bool is_module_attribute(const ClassState& cls) noexcept {
  return cls.row->built == BuildTime::StartUp && cls.binding != nullptr;
}

bool add_module_classes(PyObject* module) {
  for (ClassState* cls : module_classes()) {
    if (is_module_attribute(*cls) && !add_class(module, *cls)) return false;
  }
  return true;
}

bool adopt_module_classes(PyObject* module) {
  for (ClassState* cls : module_classes()) {
    if (!is_module_attribute(*cls)) continue;
    PyRef type = PyRef::steal(python_code::get_attr_string(module, cls->row->name()));
    if (!type) return false;
    if (!PyType_Check(type.get())) {
      set_cast_error(type.get(), "type");
      return false;
    }
    // A state that is already ready keeps its type, and the reference fetched here is dropped.
    if (cls->ready.load(std::memory_order_acquire) != nullptr) continue;
    // The state keeps the reference for the process.
    cls->type = reinterpret_cast<PyTypeObject*>(type.release());
    cls->attributes_filled = true;
    // Stored last, with release order: a reader that acquires a non-null `ready` also sees `type`
    // and `attributes_filled`.
    cls->ready.store(cls->type, std::memory_order_release);
  }
  return true;
}

}  // namespace tessaro_python::frame
