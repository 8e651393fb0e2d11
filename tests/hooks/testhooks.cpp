// A test-only extension module that exposes machinery hooks to the Python tests.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace {

PyModuleDef hooks_def = {
    PyModuleDef_HEAD_INIT, "tessaro_testhooks", "", -1, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_tessaro_testhooks(void) { return PyModule_Create(&hooks_def); }
