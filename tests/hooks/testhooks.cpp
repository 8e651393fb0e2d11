// A test-only extension module: classes built on the class machinery, and views into it that
// the module `tessaro._ts` does not offer.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "hook_classes.hpp"
#include "python/frame/class_table.hpp"
#include "python/frame/module_attributes.hpp"
#include "python/frame/object.hpp"
#include "python/frame/trampoline.hpp"

namespace {

namespace frame = tessaro_python::frame;
using tessaro_hooks::hook_class;

// borrow_flag(hook): the raw borrow flag of a PyHook object.
PyObject* borrow_flag(PyObject*, PyObject* object) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    using Hook = frame::Class<tessaro_hooks::PyHook>;
    if (!Hook::downcast(object)) return nullptr;
    return PyLong_FromUnsignedLongLong(Hook::layout(object)->flag.load());
  });
}

frame::ClassState* named_class(PyObject* name) {
  const char* text = PyUnicode_AsUTF8(name);
  if (text == nullptr) return nullptr;
  frame::ClassState* cls = hook_class(text);
  if (cls == nullptr) PyErr_Format(PyExc_KeyError, "no hook class %R", name);
  return cls;
}

// startup_type(name): the type object as module start-up asks for it (errors raised).
PyObject* startup_type(PyObject*, PyObject* name) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    frame::ClassState* cls = named_class(name);
    if (cls == nullptr) return nullptr;
    return reinterpret_cast<PyObject*>(Py_XNewRef(frame::type_object_at_startup(*cls)));
  });
}

// use_type(name): the type object as a call that makes or checks an object asks for it.
PyObject* use_type(PyObject*, PyObject* name) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    frame::ClassState* cls = named_class(name);
    if (cls == nullptr) return nullptr;
    return Py_NewRef(reinterpret_cast<PyObject*>(frame::type_object(*cls)));
  });
}

PyObject* fault_exception(PyObject*, PyObject*) noexcept { return Py_XNewRef(frame::fault_exception_type()); }

// class_table(): the rows of the module's class table as tuples
// (name, doc, constructor, subclassable, base name or None, module position, build time).
PyObject* class_table(PyObject*, PyObject*) noexcept {
  return frame::trampoline<PyObject*>(nullptr, []() -> PyObject* {
    static constexpr const char* kBuilt[] = {"start-up", "first use", "with PyPassEntry"};
    const auto rows = frame::class_table();
    frame::PyRef list = frame::PyRef::steal(PyList_New(0));
    if (!list) return nullptr;
    for (const frame::ClassRow& row : rows) {
      PyObject* base = row.base < 0 ? Py_None : nullptr;
      frame::PyRef base_name;
      if (base == nullptr) {
        base_name = frame::PyRef::steal(PyUnicode_FromString(rows[static_cast<std::size_t>(row.base)].name()));
        if (!base_name) return nullptr;
        base = base_name.get();
      }
      frame::PyRef item = frame::PyRef::steal(
          Py_BuildValue("(ssNNOis)", row.name(), row.doc, PyBool_FromLong(row.constructor),
                        PyBool_FromLong(row.subclassable), base, static_cast<int>(row.module_attribute),
                        kBuilt[static_cast<int>(row.built)]));
      if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
    }
    return list.release();
  });
}

PyMethodDef hook_functions[] = {
    {"borrow_flag", borrow_flag, METH_O, nullptr},
    {"startup_type", startup_type, METH_O, nullptr},
    {"use_type", use_type, METH_O, nullptr},
    {"fault_exception", fault_exception, METH_NOARGS, nullptr},
    {"class_table", class_table, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef hooks_def = {
    PyModuleDef_HEAD_INIT, "tessaro_testhooks", "", -1, hook_functions, nullptr, nullptr, nullptr, nullptr,
};

PyObject* init_hooks() {
  frame::PyRef module = frame::PyRef::steal(PyModule_Create(&hooks_def));
  if (!module) return nullptr;
  for (const char* name : {"PyHook", "PyControlFlowPlan", "PyTransformationPass", "PyFrozen"}) {
    if (!frame::add_class(module.get(), *hook_class(name))) return nullptr;
  }
  return module.release();
}

}  // namespace

PyMODINIT_FUNC PyInit_tessaro_testhooks(void) {
  return frame::trampoline<PyObject*>(nullptr, [] { return init_hooks(); });
}
