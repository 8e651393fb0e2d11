#include "python/args/sample.hpp"

#include "python/args/elementary.hpp"
#include "python/args/var.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/python_errors.hpp"

namespace tessaro_python::args {

bool SampleViewArg::extract(PyObject* object, std::optional<Payload>&) {
  frame::set_cast_error(object, "PySampleView");
  return false;
}

namespace {

// A str first, then a variable.
bool extract_key(PyObject* key, std::optional<SampleDict::Key>& out) {
  if (PyUnicode_Check(key)) {
    std::optional<std::string> name;
    if (!Str::extract(key, name)) return false;
    out.emplace(std::in_place_index<0>, std::move(*name));
    return true;
  }
  std::optional<tessaro_core::VarRef> var;
  if (PyVarArg::match(key, var)) {
    out.emplace(std::in_place_index<1>, std::move(*var));
    return true;
  }
  PyErr_SetString(PyExc_TypeError, "keys have to be 'str' or 'Variable'");
  return false;
}

}  // namespace

bool SampleDict::extract(PyObject* object, std::optional<Payload>& out) {
  if (!PyDict_Check(object)) {
    frame::set_cast_error(object, "PyDict");
    return false;
  }
  // The entries as they are now: converting a value may run Python code that changes the dict.
  frame::PyRef entries = frame::PyRef::steal(PyDict_Items(object));
  if (!entries) return false;
  const Py_ssize_t count = PyList_GET_SIZE(entries.get());
  Payload values;
  values.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* entry = PyList_GET_ITEM(entries.get(), i);
    std::optional<Key> key;
    if (!extract_key(PyTuple_GET_ITEM(entry, 0), key)) return false;
    std::optional<double> value;
    if (!F64::extract(PyTuple_GET_ITEM(entry, 1), value)) return false;
    values.emplace_back(std::move(*key), *value);
  }
  out.emplace(std::move(values));
  return true;
}

}  // namespace tessaro_python::args
