/*
 * Turns Python strings, numbers, sequences, pairs and mappings into C++ values. Each converter
 * fills `out` on success, and otherwise returns false with a Python error set; only the `match`
 * form clears it. The `detail` functions do the type checks for the `Seq`, `Pair` and `Dict`
 * templates, which then convert the items one by one.
 */
#include "python/args/elementary.hpp"

#include <algorithm>
#include <string>

#include "python/frame/arguments.hpp"
#include "python/frame/into_python.hpp"
#include "python/frame/once_cell.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/python_errors.hpp"

namespace tessaro_python::args {

bool Str::extract(PyObject* object, std::optional<Payload>& out) {
  std::string text;
  if (!frame::extract_str(object, text)) return false;
  out.emplace(std::move(text));
  return true;
}

bool StrView::extract(PyObject* object, std::optional<Payload>& out) {
  std::string_view text;
  if (!frame::extract_str_view(object, text)) return false;
  out.emplace(text);
  return true;
}

bool F64::extract(PyObject* object, std::optional<Payload>& out) {
  // An exact float needs no call into the interpreter; a float subclass may define its own
  // `__float__`, so it takes the general road.
  if (PyFloat_CheckExact(object)) {
    out.emplace(PyFloat_AS_DOUBLE(object));
    return true;
  }
  const double value = frame::python_code::float_as_double(object);
  // -1.0 is both the failure mark and a legal result, so only a pending error tells them apart.
  if (value == -1.0 && PyErr_Occurred()) return false;
  out.emplace(value);
  return true;
}

bool F64::match(PyObject* object, std::optional<Payload>& out) {
  if (!PyFloat_Check(object)) {
    const PyNumberMethods* number = Py_TYPE(object)->tp_as_number;
    // Refusing by type slots spares making an error just to clear it: a str has number methods,
    // but neither of these two slots.
    if (number == nullptr || (number->nb_float == nullptr && number->nb_index == nullptr)) return false;
  }
  // Having a slot does not promise success: an int too large for a double still fails here, and
  // its error is cleared.
  if (extract(object, out)) return true;
  PyErr_Clear();
  return false;
}

bool Usize::extract(PyObject* object, std::optional<Payload>& out) {
  const long value = frame::python_code::long_as_long(object);
  if (value == -1 && PyErr_Occurred()) return false;
  // A real -1 passes the error test above and is refused here with the other negatives.
  if (value < 0) {
    PyErr_Format(PyExc_ValueError, "Expected a non-negative number, received: %ld", value);
    return false;
  }
  out.emplace(static_cast<std::uint64_t>(value));
  return true;
}

bool U64::extract(PyObject* object, std::optional<Payload>& out) {
  PyObject* number = frame::python_code::number_index(object);
  if (number == nullptr) return false;
  // `number_index` gives a new reference to an int, which must be dropped before the error test so
  // that both outcomes release it.
  const unsigned long long value = frame::python_code::exact_long_as_unsigned_long_long(number);
  frame::python_code::drop(number);
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
  out.emplace(static_cast<std::uint64_t>(value));
  return true;
}

namespace detail {

bool begin_sequence(PyObject* object, PyObject*& iterator, std::size_t& length_hint) {
  // A str passes the sequence check too, so it has to be refused first; otherwise it would be
  // split into its characters.
  if (PyUnicode_Check(object)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return false;
  }
  if (!PySequence_Check(object)) {
    frame::set_cast_error(object, "Sequence");
    return false;
  }
  // The length only sizes the result. Only a list's or a tuple's is backed by items in memory;
  // another sequence may claim any length, so its length sizes the result up to a bound.
  constexpr std::size_t kUnbackedHint = 4096;
  const Py_ssize_t length = frame::python_code::size(object);
  // A failing length is no reason to refuse the object: the hint becomes 0 and iteration decides.
  if (length < 0) PyErr_Clear();
  length_hint = length > 0 ? static_cast<std::size_t>(length) : 0;
  // A custom sequence claiming 1000000 items reserves room for 4096, while a list of 1000000
  // reserves them all; the result can still grow past the hint.
  if (!PyList_Check(object) && !PyTuple_Check(object)) length_hint = std::min(length_hint, kUnbackedHint);
  iterator = frame::python_code::get_iter(object);
  return iterator != nullptr;
}

bool check_pair(PyObject* object) {
  if (!PyTuple_Check(object)) {
    frame::set_cast_error(object, "tuple");
    return false;
  }
  const Py_ssize_t length = PyTuple_GET_SIZE(object);
  if (length != 2) {
    PyErr_Format(PyExc_ValueError, "expected tuple of length 2, but got tuple of length %zd", length);
    return false;
  }
  return true;
}

namespace {

// collections.abc.Mapping, taken once.
frame::OnceCell<PyObject> mapping_class;

}  // namespace

PyObject* mapping_items(PyObject* object) {
  // A dict's items are built by the interpreter as pairs, so they skip the check made below.
  if (PyDict_Check(object)) return PyDict_Items(object);
  PyObject* mapping = mapping_class.get_or_build(
      [] {
        frame::PyRef module =
            frame::PyRef::steal(frame::python_code::import_module("collections.abc"));
        return module ? frame::python_code::get_attr_string(module.get(), "Mapping") : nullptr;
      },
      [] { return std::string("collections.abc.Mapping asked for while it is taken"); });
  if (mapping == nullptr) return nullptr;
  const int is_mapping = frame::python_code::is_instance(object, mapping);
  // A negative answer means the instance check itself raised, and that error is kept; only a plain
  // "no" gets the cast error.
  if (is_mapping <= 0) {
    if (is_mapping == 0) frame::set_cast_error(object, "Mapping");
    return nullptr;
  }
  frame::PyRef items = frame::PyRef::steal(frame::python_code::mapping_items(object));
  if (!items) return nullptr;
  // The items of a mapping that is no dict come from its own code: each must be a pair.
  const Py_ssize_t count = PyList_GET_SIZE(items.get());
  // `Dict` reads both halves of each entry with unchecked tuple macros, so a wrong shape must be
  // caught before the list is handed over.
  for (Py_ssize_t i = 0; i < count; ++i) {
    if (!check_pair(PyList_GET_ITEM(items.get(), i))) return nullptr;
  }
  return items.release();
}

}  // namespace detail
}  // namespace tessaro_python::args
