// The extension module `tessaro._ts` and its start-up.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace tessaro_python {
namespace {

constexpr const char* kVersion = "0.6.0";

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_ts",    // m_name
    "",       // m_doc: an empty text, not None
    -1,       // m_size: single-phase initialisation
    nullptr,  // m_methods
    nullptr, nullptr, nullptr, nullptr,
};

// Adds `name` = `value` to the module and to its `__all__`; steals `value`.
bool add_public(PyObject* module, PyObject* all, const char* name, PyObject* value) {
  if (value == nullptr) return false;
  if (PyModule_AddObject(module, name, value) < 0) {
    Py_DECREF(value);
    return false;
  }
  PyObject* text = PyUnicode_FromString(name);
  if (text == nullptr) return false;
  int rc = PyList_Append(all, text);
  Py_DECREF(text);
  return rc == 0;
}

PyObject* init_module() {
  PyObject* module = PyModule_Create(&module_def);
  if (module == nullptr) return nullptr;
  PyObject* all = PyList_New(0);
  if (all == nullptr || PyModule_AddObjectRef(module, "__all__", all) < 0) {
    Py_XDECREF(all);
    Py_DECREF(module);
    return nullptr;
  }
  bool ok = add_public(module, all, "__version__", PyUnicode_FromString(kVersion));
  Py_DECREF(all);
  if (!ok) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}

}  // namespace
}  // namespace tessaro_python

PyMODINIT_FUNC PyInit__ts(void) { return tessaro_python::init_module(); }
