// Argument adapters: a parameter that stands for an object of one of the module's data classes
// takes the object itself (or an object of a Python subclass), or any object whose private
// attribute holds one, as the thin Python layer over the module keeps it. Anything else is
// refused with the adapter's TypeError.
//
//   using PyEnvArg = args::Adapter<environment::PyEnvironment, "_env", "Expected (Py)Environment">;
//
// The payload is a copy of the object's content (for a shared handle: a new reference to the same
// library object); an adapter that yields something else names the function that makes it:
//
//   using PyModelArg = args::Adapter<model::PyModel, "_m", "Expected (Py)Model", &copy_model>;
//
// Without an attribute, only the object itself is taken, and anything else is refused with
// TypeError "'{}' object cannot be cast as '{}'" (or the error of its borrow): `Instance<D>`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <type_traits>
#include <utility>

#include "python/frame/converter.hpp"
#include "python/frame/object.hpp"
#include "python/frame/into_python.hpp"

namespace tessaro_python::args {

template <class T>
T copy_content(const T& content) {
  return content;
}

namespace detail {

// The value of the attribute `name` of `object` (the string made once into `cache`), or null
// with no error set: a missing attribute and a lookup that raises alike.
PyObject* lookup_attribute(PyObject* object, PyObject*& cache, const char* name);

// Objects of the interpreter's own value types, which carry no private attribute.
bool plain_value(PyObject* object) noexcept;

}  // namespace detail

template <class D, frame::FixedString Attribute = "", frame::FixedString Error = "",
          auto Take = &copy_content<typename D::Content>>
struct Adapter {
  using Object = frame::Class<D>;
  using Payload = std::remove_cvref_t<decltype(Take(std::declval<const typename D::Content&>()))>;

  static constexpr const char* error_text = Error.text;

  static constexpr bool kUnwraps = Attribute.size > 0;

  // The quiet form: false with no error set.
  static bool match(PyObject* object, std::optional<Payload>& out) {
    if (take_from(object, out)) return true;
    if constexpr (!kUnwraps) return false;
    if (detail::plain_value(object)) return false;
    PyObject* value = detail::lookup_attribute(object, attribute_name, Attribute.text);
    if (value == nullptr) return false;
    // The attribute's value is not unwrapped further.
    const bool taken = take_from(value, out);
    frame::python_code::drop(value);
    return taken;
  }

  static bool extract(PyObject* object, std::optional<Payload>& out) {
    if constexpr (kUnwraps) {
      if (match(object, out)) return true;
      PyErr_SetString(PyExc_TypeError, Error.text);
      return false;
    } else {
      frame::Borrow borrow;
      const typename D::Content* content = Object::extract_ref(object, borrow);
      if (content == nullptr) return false;
      out.emplace(Take(*content));
      return true;
    }
  }

 private:
  // An instance of the class that can be borrowed shared; a failed borrow is dropped.
  static bool take_from(PyObject* object, std::optional<Payload>& out) {
    if (!Object::is_instance(object)) return false;
    frame::Borrow borrow;
    const typename D::Content* content = Object::extract_ref(object, borrow);
    if (content == nullptr) {
      PyErr_Clear();
      return false;
    }
    out.emplace(Take(*content));
    return true;
  }

  static inline PyObject* attribute_name = nullptr;  // interned once, kept for the process
};

// An object of the class `D` or of a Python subclass, borrowed shared while its content is
// copied.
template <class D>
using Instance = Adapter<D>;

// An object of the class `D` or of a Python subclass, only type-checked: the object itself, which
// the member borrows as it needs (an argument lives for the call).
template <class D>
struct InstanceObject {
  using Payload = PyObject*;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    if (!frame::Class<D>::downcast(object)) return false;
    out.emplace(object);
    return true;
  }
};

}  // namespace tessaro_python::args
