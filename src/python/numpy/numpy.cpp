// NumPy's C interface is used in this file alone: its table of functions is loaded the first time
// an array is looked at while NumPy is imported, or made.
#include "python/numpy/numpy.hpp"

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

#include <cstring>
#include <string>

#include "error/fault.hpp"
#include "python/frame/python_errors.hpp"
#include "python/frame/into_python.hpp"

namespace tessaro_python::numpy {
namespace {

using frame::PyRef;

bool api_loaded = false;

// Loads the function table of an imported NumPy; `import` imports NumPy first. False without an
// error when NumPy is not imported and `import` is false; false with the error set when loading
// fails.
bool load_api(bool import) {
  if (api_loaded) return true;
  static PyObject* name = PyUnicode_InternFromString("numpy");
  if (name == nullptr) return false;
  PyRef module = PyRef::steal(import ? frame::python_code::import(name) : frame::python_code::imported_module(name));
  // None in `sys.modules` blocks the import: NumPy is not there.
  if (!module || module.get() == Py_None) return false;
  if (_import_array() < 0) return false;
  api_loaded = true;
  return true;
}

// The interpreter's own value types, which are never arrays: no look-up in `sys.modules` for them.
bool plain_value(PyObject* object) noexcept {
  return PyFloat_CheckExact(object) || PyLong_CheckExact(object) || PyUnicode_CheckExact(object) ||
         PyList_CheckExact(object) || PyTuple_CheckExact(object) || PyDict_CheckExact(object) ||
         PyBool_Check(object) || object == Py_None;
}

int type_number(Element element) noexcept {
  switch (element) {
    case Element::F64: return NPY_FLOAT64;
    case Element::U64: return NPY_UINT64;
    case Element::I64: return NPY_INT64;
    case Element::Object: break;
  }
  return NPY_OBJECT;
}

const char* element_name(Element element) noexcept {
  switch (element) {
    case Element::F64: return "float64";
    case Element::U64: return "uint64";
    case Element::I64: return "int64";
    case Element::Object: break;
  }
  return "object";
}

// TypeError "'{}' object cannot be cast as 'ndarray[{element}, ndim={ndim}]'" (or the conversion
// text).
void set_array_cast_error(PyObject* object, Element element, std::size_t ndim, frame::Mismatch text) {
  const std::string wanted = std::string("ndarray[") + element_name(element) + ", ndim=" + std::to_string(ndim) + "]";
  frame::set_cast_error(object, wanted.c_str(), text);
}

// The array when `object` is one of `element` and `ndim` dimensions; null with the error set.
PyArrayObject* checked_array(PyObject* object, Element element, std::size_t ndim,
                             frame::Mismatch text = frame::Mismatch::Cast) {
  const int array = is_array(object);
  if (array < 0) return nullptr;
  auto* arr = reinterpret_cast<PyArrayObject*>(object);
  bool fits = array == 1 && static_cast<std::size_t>(PyArray_NDIM(arr)) == ndim;
  if (fits) {
    PyArray_Descr* wanted = PyArray_DescrFromType(type_number(element));
    if (wanted == nullptr) return nullptr;
    fits = PyArray_EquivTypes(PyArray_DESCR(arr), wanted) != 0;
    frame::python_code::drop_own(reinterpret_cast<PyObject*>(wanted));
  }
  if (!fits) {
    set_array_cast_error(object, element, ndim, text);
    return nullptr;
  }
  return arr;
}

}  // namespace

int is_array(PyObject* object) {
  if (!api_loaded) {
    if (plain_value(object)) return 0;
    if (!load_api(false)) return PyErr_Occurred() ? -1 : 0;
  }
  return PyArray_Check(object) ? 1 : 0;
}

bool is_bool_scalar(PyObject* object) noexcept {
  const char* name = Py_TYPE(object)->tp_name;
  return std::strcmp(name, "numpy.bool") == 0 || std::strcmp(name, "numpy.bool_") == 0;
}

int bool_scalar_truth(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  if (type->tp_as_number == nullptr || type->tp_as_number->nb_bool == nullptr) {
    PyErr_Format(PyExc_TypeError, "object of type '%s' does not define a '__bool__' conversion", type->tp_name);
    return -1;
  }
  return type->tp_as_number->nb_bool(object);
}

bool check_array(PyObject* object, Element element, std::size_t ndim, frame::Mismatch text) {
  return checked_array(object, element, ndim, text) != nullptr;
}

bool view_array(PyObject* object, Element element, std::size_t ndim, frame::Mismatch text, RawView& out) {
  TESSARO_CHECK(ndim == 1 || ndim == 2, "an array argument has one or two dimensions");
  PyArrayObject* arr = checked_array(object, element, ndim, text);
  if (arr == nullptr) return false;
  out.array = PyRef::borrow(object);
  out.data = static_cast<const char*>(PyArray_DATA(arr));
  for (std::size_t axis = 0; axis < ndim; ++axis) {
    out.shape[axis] = static_cast<std::size_t>(PyArray_DIM(arr, static_cast<int>(axis)));
    out.strides[axis] = PyArray_STRIDE(arr, static_cast<int>(axis));
  }
  out.contiguous = PyArray_IS_C_CONTIGUOUS(arr) || PyArray_IS_F_CONTIGUOUS(arr);
  return true;
}

void set_not_contiguous() { PyErr_SetString(PyExc_TypeError, "The given array is not contiguous"); }

bool ObjectArray1::extract(PyObject* object, std::optional<Payload>& out) {
  if (checked_array(object, Element::Object, 1) == nullptr) return false;
  out.emplace(PyRef::borrow(object));
  return true;
}

PyRef new_array(Element element, std::span<const std::size_t> shape) {
  if (!load_api(true)) return PyRef();
  TESSARO_CHECK(shape.size() <= NPY_MAXDIMS, "an array of more dimensions than NumPy allows");
  npy_intp dims[NPY_MAXDIMS];
  for (std::size_t axis = 0; axis < shape.size(); ++axis) {
    if (shape[axis] > static_cast<std::size_t>(NPY_MAX_INTP)) {
      PyErr_SetString(PyExc_ValueError, "Maximum allowed dimension exceeded");
      return PyRef();
    }
    dims[axis] = static_cast<npy_intp>(shape[axis]);
  }
  return PyRef::steal(PyArray_SimpleNew(static_cast<int>(shape.size()), dims, type_number(element)));
}

char* array_data(PyObject* array) noexcept {
  return static_cast<char*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)));
}

PyRef object_array(PyObject* items, std::span<const std::uint64_t> shape) {
  std::vector<std::size_t> dims(shape.begin(), shape.end());
  PyRef array = new_array(Element::Object, dims);
  if (!array) return array;
  const auto count = static_cast<std::size_t>(PyArray_SIZE(reinterpret_cast<PyArrayObject*>(array.get())));
  TESSARO_CHECK(PyList_Check(items) && static_cast<std::size_t>(PyList_GET_SIZE(items)) == count,
                "an object array's items fill its shape");
  auto** slots = reinterpret_cast<PyObject**>(array_data(array.get()));
  for (std::size_t i = 0; i < count; ++i) {
    // A new object array holds null (or None, depending on the NumPy version) in every element.
    PyObject* old = slots[i];
    slots[i] = Py_NewRef(PyList_GET_ITEM(items, static_cast<Py_ssize_t>(i)));
    frame::python_code::drop_if(old);
  }
  return array;
}

}  // namespace tessaro_python::numpy
