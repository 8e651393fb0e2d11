/*
 * Accepts a Python object only if it is a one-dimensional NumPy array of dtype kind `O`, and hands
 * on the array itself with no element read. The checks narrow step by step: NumPy already loaded,
 * `ndarray` instance, dimension count, dtype. The first that fails ends the conversion with a
 * Python error set.
 */
#include "python/args/collection.hpp"

#include "python/frame/python_errors.hpp"

namespace tessaro_python::args {
namespace {

using frame::PyRef;

// The text of an attribute's str(), or empty with the error cleared.
std::string attribute_text(PyObject* object, const char* name) {
  PyRef value = PyRef::steal(PyObject_GetAttrString(object, name));
  if (!value) {
    PyErr_Clear();
    return std::string();
  }
  return frame::object_text(value.get(), PyObject_Str, "");
}

}  // namespace

bool ObjectArray::extract(PyObject* object, std::optional<Payload>& out) {
  // NumPy is never imported here: an array exists only once its module is.
  static PyObject* numpy_name = PyUnicode_InternFromString("numpy");
  if (numpy_name == nullptr) return false;
  PyRef module = PyRef::steal(PyImport_GetModule(numpy_name));
  if (!module) {
    // A null module means either that NumPy was not loaded, with no error set, or that the lookup
    // itself failed; that second error passes on unchanged.
    if (PyErr_Occurred()) return false;
    frame::set_cast_error(object, "PyArray<T, D>");
    return false;
  }
  PyRef ndarray = PyRef::steal(PyObject_GetAttrString(module.get(), "ndarray"));
  if (!ndarray) return false;
  const int is_array = PyObject_IsInstance(object, ndarray.get());
  if (is_array < 0) return false;
  if (is_array == 0) {
    frame::set_cast_error(object, "PyArray<T, D>");
    return false;
  }
  const std::string ndim = attribute_text(object, "ndim");
  // The count is compared as text: a matrix gives "2" and is refused, as is an `ndim` that could
  // not be read.
  if (ndim != "1") {
    PyErr_Format(PyExc_TypeError, "dimensionality mismatch:\n from=%s, to=1", ndim.c_str());
    return false;
  }
  PyRef dtype = PyRef::steal(PyObject_GetAttrString(object, "dtype"));
  if (!dtype) return false;
  if (attribute_text(dtype.get(), "kind") != "O") {
    PyErr_Format(PyExc_TypeError, "type mismatch:\n from=%s, to=object",
                 frame::object_text(dtype.get(), PyObject_Str, "?").c_str());
    return false;
  }
  out.emplace(PyRef::borrow(object));
  return true;
}

}  // namespace tessaro_python::args
