// Converters: how one Python argument becomes the value a member body uses.
//
// A converter is a type with
//
//   using Payload = ...;
//   static bool extract(PyObject* object, std::optional<Payload>& out);  // false with the error set
//
// and, where failing quietly is cheaper than making the error and dropping it,
//
//   static bool match(PyObject* object, std::optional<Payload>& out);    // false with no error set
//
// Method arguments go through `convert` (a TypeError becomes "argument '{}': {}"); operators and
// comparisons, which answer NotImplemented instead of an error, go through `quiet_match`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "python/frame/fixed_name.hpp"
#include "python/frame/python_errors.hpp"

namespace tessaro_python::frame {

template <class C>
concept Converter = requires(PyObject* object, std::optional<typename C::Payload>& out) {
  { C::extract(object, out) } -> std::same_as<bool>;
};

template <class C>
concept QuietConverter = Converter<C> && requires(PyObject* object, std::optional<typename C::Payload>& out) {
  { C::match(object, out) } -> std::same_as<bool>;
};

template <Converter C>
bool quiet_match(PyObject* object, std::optional<typename C::Payload>& out) {
  if constexpr (QuietConverter<C>) {
    return C::match(object, out);
  } else {
    if (C::extract(object, out)) return true;
    PyErr_Clear();
    return false;
  }
}

// The argument of `parameter`, converted by `C`.
template <Converter C>
bool convert(const char* parameter, PyObject* object, std::optional<typename C::Payload>& out) {
  if (C::extract(object, out)) return true;
  wrap_argument_error(parameter);
  return false;
}

// None, or what `C` converts: for a required parameter that None leaves without a value
// (`PyModel(name, sense, env)`), whose payload is then an empty optional.
template <Converter C>
struct OrNone {
  using Payload = std::optional<typename C::Payload>;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    if (object == Py_None) {
      out.emplace();
      return true;
    }
    std::optional<typename C::Payload> value;
    if (!C::extract(object, value)) return false;
    out.emplace(std::move(value));
    return true;
  }
};

}  // namespace tessaro_python::frame
