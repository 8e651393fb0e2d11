// The extension module `tessaro._ts`: its entry point and its start-up.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "python/errors/captured.hpp"
#include "python/errors/exception_classes.hpp"
#include "python/expression/quicksum.hpp"
#include "python/frame/at_exit.hpp"
#include "python/frame/module_attributes.hpp"
#include "python/frame/once_cell.hpp"
#include "python/frame/python_errors.hpp"
#include "python/frame/trampoline.hpp"
#include "python/transform/python_pass.hpp"
#include "transform/register.hpp"

namespace tessaro_python {
namespace {

// Single-phase initialisation. A state size of 0 (not -1) makes the interpreter call the entry
// point again on a repeated import, which then hands back the one module object.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_ts",    // m_name
    "",       // m_doc: an empty text, not None
    0,        // m_size
    nullptr,  // m_methods: the body adds the module function
    nullptr, nullptr, nullptr, nullptr,
};

// The body, in this order; the first failure ends it. Every attribute also goes to `__all__`.
bool module_init(PyObject* module) {
  frame::install_exit_parking();
  frame::install_fault_report();
  errors::install_py_err_hooks();
  if (!frame::module_add_str(module, "__version__", TESSARO_VERSION)) return false;
  if (!expression::add_quicksum(module)) return false;
  if (!frame::add_module_classes(module)) return false;
  tessaro_transform::register_backward();
  transform::register_adapter_backward();
  return errors::add_exception_classes(module);
}

// The interpreter that imported the module first; the module refuses every other.
std::atomic<std::int64_t> first_interpreter{-1};

// The module once its body has completed; concurrent first imports wait for the one that runs it.
frame::OnceCell<PyObject> module_object;

// A new module with its body run; null with the error set when the body fails (a later import
// then starts again with a new module object).
PyObject* initialise() {
  PyObject* module = PyModule_Create2(&module_def, PYTHON_API_VERSION);
  if (module == nullptr) return nullptr;
  bool ok = false;
  try {
    ok = module_init(module);
  } catch (...) {
    Py_DECREF(module);
    throw;
  }
  if (!ok) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}

PyObject* initialise_once() {
  PyObject* module = module_object.get_or_build(initialise, [] {
    return std::string("tessaro._ts was imported again by its own initialisation");
  });
  return module == nullptr ? nullptr : Py_NewRef(module);
}

PyObject* create_or_fetch_module() {
  const std::int64_t interpreter = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (interpreter == -1) {
    frame::ensure_error_set();
    return nullptr;
  }
  std::int64_t expected = -1;
  if (!first_interpreter.compare_exchange_strong(expected, interpreter) && expected != interpreter) {
    PyErr_SetString(PyExc_ImportError,
                    "tessaro._ts does not support sub-interpreters: it can be imported in the main interpreter only");
    return nullptr;
  }
  return initialise_once();
}

}  // namespace
}  // namespace tessaro_python

PyMODINIT_FUNC PyInit__ts(void) {
  return tessaro_python::frame::trampoline<PyObject*>(nullptr, [] { return tessaro_python::create_or_fetch_module(); });
}
