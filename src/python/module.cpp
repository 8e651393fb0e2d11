// The extension module `tessaro._ts`: its entry point and its start-up.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>

#include "python/errors/captured.hpp"
#include "python/errors/exception_classes.hpp"
#include "python/expression/quicksum.hpp"
#include "python/frame/at_exit.hpp"
#include "python/frame/module_attributes.hpp"
#include "python/frame/once_cell.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/python_errors.hpp"
#include "python/frame/trampoline.hpp"
#include "python/transform/python_pass.hpp"
#include "transform/register.hpp"
#include "python/frame/into_python.hpp"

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
  if (!frame::install_exit_parking()) return false;
  frame::install_fault_report();
  errors::install_py_err_hooks();
  if (!frame::module_add_str(module, "__version__", TESSARO_VERSION)) return false;
  if (!expression::add_quicksum(module)) return false;
  if (!frame::add_module_classes(module)) return false;
  tessaro_transform::register_backward();
  transform::register_adapter_backward();
  return errors::add_exception_classes(module);
}

// The module once its body has completed; concurrent first imports wait for the one that runs it.
frame::OnceCell<PyObject> module_object;

// The key that the interpreter which made the module keeps in its own dictionary
// (PyInterpreterState_GetDict). The module's classes, exception classes and kept names are objects
// of that interpreter, made once per process: an interpreter that an embedder initialises after
// finalizing that one (Py_FinalizeEx, then Py_Initialize) starts with a new dictionary without the
// key, and is refused the module, whose objects are gone.
constexpr const char* kMadeHereKey = "tessaro._ts made in this interpreter";

// A new module with its body run, its interpreter noted; null with the error set when the body
// fails (a later import then starts again with a new module object).
PyObject* initialise() {
  // Dropped however the body ends, an exception of the module's included; not by a thread that the
  // interpreter ends at exit (py_ref.hpp).
  frame::PyRef module = frame::PyRef::steal(PyModule_Create2(&module_def, PYTHON_API_VERSION));
  if (!module) return nullptr;
  bool ok = module_init(module.get());
  PyObject* interpreter_dict = ok ? PyInterpreterState_GetDict(PyInterpreterState_Get()) : nullptr;
  if (ok && interpreter_dict == nullptr) {
    frame::ensure_error_set();
    ok = false;
  }
  if (!ok || PyDict_SetItemString(interpreter_dict, kMadeHereKey, Py_True) < 0) return nullptr;
  return module.release();
}

// Whether the module was made in an interpreter that is gone: an earlier one that was finalized.
// Null with the error set when that cannot be told.
std::optional<bool> made_in_a_finalized_interpreter() {
  if (module_object.get() == nullptr) return false;
  PyObject* interpreter_dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
  if (interpreter_dict == nullptr) {
    frame::ensure_error_set();
    return std::nullopt;
  }
  PyObject* key = PyUnicode_FromString(kMadeHereKey);
  if (key == nullptr) return std::nullopt;
  PyObject* made_here = PyDict_GetItemWithError(interpreter_dict, key);  // borrowed
  frame::python_code::drop(key);
  if (made_here == nullptr && PyErr_Occurred()) return std::nullopt;
  return made_here == nullptr;
}

PyObject* initialise_once() {
  PyObject* module = module_object.get_or_build(initialise, [] {
    return std::string("tessaro._ts was imported again by its own initialisation");
  });
  return module == nullptr ? nullptr : Py_NewRef(module);
}

// The module for the main interpreter, whatever a sub-interpreter asked before; refused in every
// sub-interpreter, and in an interpreter initialised after the one that made the module was
// finalized.
PyObject* create_or_fetch_module() {
  if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
    PyErr_SetString(PyExc_ImportError,
                    "tessaro._ts does not support sub-interpreters: it can be imported in the main interpreter only");
    return nullptr;
  }
  const std::optional<bool> finalized = made_in_a_finalized_interpreter();
  if (!finalized) return nullptr;
  if (*finalized) {
    PyErr_SetString(PyExc_ImportError,
                    "tessaro._ts cannot be imported again after the interpreter that imported it was finalized "
                    "(Py_FinalizeEx): its classes and objects were that interpreter's and are gone, and it makes "
                    "them once per process; import it in a new process");
    return nullptr;
  }
  return initialise_once();
}

}  // namespace
}  // namespace tessaro_python

PyMODINIT_FUNC PyInit__ts(void) {
  return tessaro_python::frame::trampoline<PyObject*>(nullptr, [] { return tessaro_python::create_or_fetch_module(); });
}
