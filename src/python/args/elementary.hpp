// The elementary converters that the argument unions and the member bodies build on. Every type
// mismatch fails with TypeError "'{}' object cannot be cast as '{}'".
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/args/adapter.hpp"
#include "python/frame/converter.hpp"
#include "python/frame/into_python.hpp"
#include "python/frame/object.hpp"

namespace tessaro_python::args {

// A str (or an instance of a subclass) as UTF-8 text.
struct Str {
  using Payload = std::string;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

// The same as a view of the str's own UTF-8 text: nothing is copied, and the view is valid while
// the argument lives (for a member's argument: the call).
struct StrView {
  using Payload = std::string_view;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

// A number as a 64-bit float: a float is read directly, anything else goes through the
// interpreter's float conversion (ints, bools, objects with __float__ or __index__).
struct F64 {
  using Payload = double;
  static bool extract(PyObject* object, std::optional<Payload>& out);
  // The quiet form: an object without a float or index conversion is refused before any error is
  // made.
  static bool match(PyObject* object, std::optional<Payload>& out);
};

// A count or a size: an integer that fits a signed 64-bit integer and is not negative. The
// integer conversion's errors pass unchanged; a negative value raises ValueError.
struct Usize {
  using Payload = std::uint64_t;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

// An unsigned 64-bit integer: any object with an integer conversion; a negative value or one too
// large raises the interpreter's OverflowError.
struct U64 {
  using Payload = std::uint64_t;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

namespace detail {

// Refuses a str ("Can't extract `str` to `Vec`") and a non-sequence; sets `iterator` and the
// length hint otherwise (a list's or a tuple's length; the claimed length of another sequence
// only up to a bound).
bool begin_sequence(PyObject* object, PyObject*& iterator, std::size_t& length_hint);
// Refuses anything but a tuple of exactly two items.
bool check_pair(PyObject* object);
// Refuses anything but a mapping ("'{}' object cannot be cast as 'Mapping'"): a dict (or an instance
// of a subclass), or any other instance of collections.abc.Mapping (a mapping proxy, a sample view of
// a sampler's library); otherwise its items as a new list of (key, value) tuples, taken before any
// of them is converted (a conversion may run Python code). A mapping's items() that gives anything
// but pairs is refused as check_pair refuses it.
PyObject* mapping_items(PyObject* object);

}  // namespace detail

// A sequence (not a str) whose every item converts by `C`; the first item that fails ends the
// conversion with that item's error.
template <frame::Converter C>
struct Seq {
  using Payload = std::vector<typename C::Payload>;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    PyObject* iterator = nullptr;
    std::size_t hint = 0;
    if (!detail::begin_sequence(object, iterator, hint)) return false;
    Payload items;
    items.reserve(hint);
    bool ok = true;
    while (PyObject* item = frame::python_code::iter_next(iterator)) {
      std::optional<typename C::Payload> value;
      ok = C::extract(item, value);
      frame::python_code::drop(item);
      if (!ok) break;
      items.push_back(std::move(*value));
    }
    frame::python_code::drop(iterator);
    if (!ok || PyErr_Occurred()) return false;
    out.emplace(std::move(items));
    return true;
  }
};

// A mapping (mapping_items) in its iteration order, keys converted by `K` and values by `V`; the first entry that fails ends the conversion with its error.
template <frame::Converter K, frame::Converter V>
struct Dict {
  using Payload = std::vector<std::pair<typename K::Payload, typename V::Payload>>;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    PyObject* items = detail::mapping_items(object);
    if (items == nullptr) return false;
    const Py_ssize_t count = PyList_GET_SIZE(items);
    Payload entries;
    entries.reserve(static_cast<std::size_t>(count));
    bool ok = true;
    for (Py_ssize_t i = 0; ok && i < count; ++i) {
      PyObject* entry = PyList_GET_ITEM(items, i);
      std::optional<typename K::Payload> key;
      std::optional<typename V::Payload> value;
      ok = K::extract(PyTuple_GET_ITEM(entry, 0), key) && V::extract(PyTuple_GET_ITEM(entry, 1), value);
      if (ok) entries.emplace_back(std::move(*key), std::move(*value));
    }
    frame::python_code::drop(items);
    if (!ok) return false;
    out.emplace(std::move(entries));
    return true;
  }
};

// A tuple (or an instance of a subclass) of two items, converted by `A` and `B` in turn.
template <frame::Converter A, frame::Converter B>
struct Pair {
  using Payload = std::pair<typename A::Payload, typename B::Payload>;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    if (!detail::check_pair(object)) return false;
    std::optional<typename A::Payload> first;
    if (!A::extract(PyTuple_GET_ITEM(object, 0), first)) return false;
    std::optional<typename B::Payload> second;
    if (!B::extract(PyTuple_GET_ITEM(object, 1), second)) return false;
    out.emplace(std::move(*first), std::move(*second));
    return true;
  }
};

}  // namespace tessaro_python::args
