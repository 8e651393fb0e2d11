// Results back to Python: `to_python(value)` makes the Python object of a member's result, a new
// reference, or null with the error set.
//
//   PyObject*, PyRef        passed on as they are
//   bool, integers, double  bool, int, float
//   strings                 str
//   std::optional<T>        None, or T
//   std::vector<T>          a list of T
//   std::pair, std::tuple   a tuple
//   a class's content       a new object of the class that `ClassOf` names for it
//   a callable              what its call gives, as above: a member's work that must run after
//                           the receiver's borrow has ended (str() of the values it holds, the
//                           release of a value taken out of it), since that may use the object
//
// The class of a content is the one class of the module's list (python/classes.hpp) that holds
// it; where several hold it, its class is named by hand, beside their descriptors:
//
//   template <> struct frame::ClassOf<tessaro_core::VarRef> : std::type_identity<variable::PyVariable> {};
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"

namespace tessaro_python::frame {

// The class whose objects hold a content of type `T`, where one class is the natural one: made
// from the module's class list where one class holds T (python/classes.hpp).
template <class T>
struct ClassOf;

template <class T>
concept HasClass = requires { typename ClassOf<T>::type; };

PyObject* new_str(std::string_view text);

namespace to_python_detail {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
inline constexpr bool is_vector = false;
template <class T, class A>
inline constexpr bool is_vector<std::vector<T, A>> = true;

template <class T>
inline constexpr bool is_tuple = false;
template <class... T>
inline constexpr bool is_tuple<std::tuple<T...>> = true;
template <class A, class B>
inline constexpr bool is_tuple<std::pair<A, B>> = true;

}  // namespace to_python_detail

// A new list of `make(item)` (a new reference, or null with the error set) for each item; null
// with the error set.
template <class Items, class Make>
PyObject* list_of(Items&& items, Make&& make) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(std::size(items))));
  if (!list) return nullptr;
  Py_ssize_t i = 0;
  for (auto&& item : items) {
    PyObject* object = make(std::forward<decltype(item)>(item));
    if (object == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), i++, object);
  }
  return list.release();
}

template <class T>
PyObject* to_python(T&& value);

// A new dict of the (key, value) pairs of `items` in their order, each side made by `to_python`
// (the items are taken over); null with the error set.
template <class Items>
PyObject* dict_of(Items&& items) {
  // Sized for its entries up front, so that filling it never resizes it.
  PyRef dict = PyRef::steal(_PyDict_NewPresized(static_cast<Py_ssize_t>(std::size(items))));
  if (!dict) return nullptr;
  for (auto&& [key, value] : items) {
    PyRef k = PyRef::steal(to_python(std::move(key)));
    if (!k) return nullptr;
    PyRef v = PyRef::steal(to_python(std::move(value)));
    if (!v || PyDict_SetItem(dict.get(), k.get(), v.get()) < 0) return nullptr;
  }
  return dict.release();
}

template <class T>
PyObject* to_python(T&& value) {
  using V = std::remove_cvref_t<T>;
  namespace d = to_python_detail;
  if constexpr (std::is_same_v<V, PyObject*>) {
    return value;
  } else if constexpr (std::is_same_v<V, PyRef>) {
    return value.release();
  } else if constexpr (std::is_same_v<V, bool>) {
    return PyBool_FromLong(value);
  } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
    return PyLong_FromLongLong(static_cast<long long>(value));
  } else if constexpr (std::is_integral_v<V>) {
    return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(value));
  } else if constexpr (std::is_floating_point_v<V>) {
    return PyFloat_FromDouble(static_cast<double>(value));
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    return new_str(value);
  } else if constexpr (d::is_optional<V>) {
    if (!value) return Py_NewRef(Py_None);
    return to_python(*std::forward<T>(value));
  } else if constexpr (d::is_vector<V>) {
    return list_of(std::forward<T>(value), [](auto&& item) { return to_python(std::forward<decltype(item)>(item)); });
  } else if constexpr (d::is_tuple<V>) {
    return std::apply(
        [](auto&&... items) -> PyObject* {
          PyRef tuple = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(sizeof...(items))));
          if (!tuple) return nullptr;
          Py_ssize_t i = 0;
          // Each item is made in turn; the first that fails ends it (the tuple frees what it holds).
          const bool made = ([&](PyObject* item) {
            if (item == nullptr) return false;
            PyTuple_SET_ITEM(tuple.get(), i++, item);
            return true;
          }(to_python(std::forward<decltype(items)>(items))) && ...);
          return made ? tuple.release() : nullptr;
        },
        std::forward<T>(value));
  } else if constexpr (std::is_invocable_v<V&>) {
    return to_python(value());
  } else {
    static_assert(HasClass<V>, "no Python form for this result: name its class with frame::ClassOf");
    return Class<typename ClassOf<V>::type>::create(V(std::forward<T>(value)));
  }
}

}  // namespace tessaro_python::frame
