// The one place that knows NumPy: which objects are arrays and NumPy boolean scalars, array
// arguments read in place, and new arrays made from library values.
//
// NumPy is reached on first use only. Telling whether an object is an array never imports it: an
// array can exist only once NumPy is in `sys.modules`, so until then no object is one. Making an
// array imports it (a missing NumPy raises that import's ImportError).
//
// Array arguments are NumPy arrays (or subclasses) of exactly the dimension count and of an element
// type that NumPy calls equivalent to the wanted one (so 'l' and 'q' are both int64, while a
// big-endian float64 is refused); anything else is refused with TypeError
// "'{}' object cannot be cast as '{}'" (or, where the argument's conversion reads so, "'{}' object
// cannot be converted to '{}'"), naming the wanted array as "ndarray[float64, ndim=1]". The array
// is kept alive for the call and read where it lies, never written and never copied whole.
//
// An array is checked where it is converted, so that its errors keep their place among the
// arguments', but its elements are looked at only through `view()`, which a member calls once
// every argument is converted and runs no Python code from then to its last read. The conversion
// of a later argument may run Python code (a `__float__`, an `__index__`) that resizes the array
// or replaces its buffer (`resize(..., refcheck=False)`, `__setstate__`), which neither the
// reference held nor a buffer export prevents; a view taken earlier would read freed memory.
//
//   const frame::Block<PyHook, frame::Method<"total($self, values)", &total, numpy::F64Array1>> block;
//   double total(const Hook&, const numpy::HeldArray<double, 1>& values) {
//     const numpy::ArrayView<double, 1> elements = values.view();
//     ... elements.at(i) ...
//   }
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/errors/python_exception.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/python_errors.hpp"

namespace tessaro_python::numpy {

enum class Element : std::uint8_t { F64, U64, I64, Object };

template <class T>
inline constexpr Element element_of = std::is_same_v<T, double>          ? Element::F64
                                      : std::is_same_v<T, std::uint64_t> ? Element::U64
                                                                         : Element::I64;

// 1 when `object` is a NumPy array or an instance of a subclass, 0 when not (always while NumPy is
// not imported), -1 with the error set when NumPy's array interface cannot be loaded.
int is_array(PyObject* object);

// Whether `object` is a NumPy boolean scalar: its type is "bool" ("bool_" before NumPy 2) of the
// module "numpy". NumPy is not imported.
bool is_bool_scalar(PyObject* object) noexcept;
// The truth of a NumPy boolean scalar through the number protocol: 1, 0, or -1 with the error set.
// An object of any type of that name is read so, whose `__bool__` may be Python code.
int bool_scalar_truth(PyObject* object);

// ---- array arguments ---------------------------------------------------------------------------

// What `view_array` found: the array (a new reference) and where its elements lie.
struct RawView {
  frame::PyRef array;
  const char* data = nullptr;
  std::array<std::size_t, 2> shape{};
  std::array<std::ptrdiff_t, 2> strides{};  // in bytes
  bool contiguous = false;                  // in C or in Fortran order
};

// Whether `object` is an array of `element` with `ndim` dimensions (1 or 2); false with the
// mismatch's text (or the error of loading NumPy) set when not.
bool check_array(PyObject* object, Element element, std::size_t ndim, frame::Mismatch text);

// Fills `out` when `object` is an array of `element` with `ndim` dimensions (1 or 2); otherwise
// false with the mismatch's text (or the error of loading NumPy) set.
bool view_array(PyObject* object, Element element, std::size_t ndim, frame::Mismatch text, RawView& out);

// Sets TypeError "The given array is not contiguous".
void set_not_contiguous();

// The elements of an array argument of element type T and `Ndim` dimensions, where they lie when
// the view is taken.
template <class T, std::size_t Ndim>
class ArrayView {
 public:
  explicit ArrayView(RawView raw) noexcept : raw_(std::move(raw)) {}

  PyObject* object() const noexcept { return raw_.array.get(); }
  std::size_t shape(std::size_t axis) const noexcept { return raw_.shape[axis]; }
  std::size_t size() const noexcept { return Ndim == 1 ? raw_.shape[0] : raw_.shape[0] * raw_.shape[1]; }
  // Whether the elements lie without gaps, in C or in Fortran order.
  bool contiguous() const noexcept { return raw_.contiguous; }
  // Where element 0 lies, and the distance in bytes from one element to the next along `axis`.
  const char* data() const noexcept { return raw_.data; }
  std::ptrdiff_t stride(std::size_t axis) const noexcept { return raw_.strides[axis]; }

  // The element at `i` (and `j`), whatever the strides and the alignment.
  T at(std::size_t i) const noexcept
    requires(Ndim == 1)
  {
    return load(raw_.data + static_cast<std::ptrdiff_t>(i) * raw_.strides[0]);
  }
  T at(std::size_t i, std::size_t j) const noexcept
    requires(Ndim == 2)
  {
    return load(raw_.data + static_cast<std::ptrdiff_t>(i) * raw_.strides[0] +
                static_cast<std::ptrdiff_t>(j) * raw_.strides[1]);
  }

  // The elements in memory order, for a contiguous array; false with TypeError "The given array
  // is not contiguous" otherwise.
  bool copy_contiguous(std::vector<T>& out) const {
    if (!raw_.contiguous) {
      set_not_contiguous();
      return false;
    }
    out.resize(size());
    if (!out.empty()) std::memcpy(out.data(), raw_.data, out.size() * sizeof(T));
    return true;
  }

 private:
  static T load(const char* at) noexcept {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
  }

  RawView raw_;
};

// An array argument of element type T and `Ndim` dimensions, held for the call and checked when
// converted; its elements are reached through `view()` (see the top of this file).
template <class T, std::size_t Ndim>
class HeldArray {
 public:
  HeldArray(frame::PyRef array, frame::Mismatch text) noexcept : array_(std::move(array)), text_(text) {}

  PyObject* object() const noexcept { return array_.get(); }

  // The elements as they lie now. The array is checked again: one whose element type or number of
  // dimensions Python code changed since its conversion is refused with the conversion's error.
  ArrayView<T, Ndim> view() const {
    RawView raw;
    if (!view_array(array_.get(), element_of<T>, Ndim, text_, raw)) errors::throw_pending();
    return ArrayView<T, Ndim>(std::move(raw));
  }

 private:
  frame::PyRef array_;
  frame::Mismatch text_;
};

template <class T, std::size_t Ndim, frame::Mismatch Text = frame::Mismatch::Cast>
struct ArrayArg {
  using Payload = HeldArray<T, Ndim>;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    if (!check_array(object, element_of<T>, Ndim, Text)) return false;
    out.emplace(frame::PyRef::borrow(object), Text);
    return true;
  }
};

using F64Array1 = ArrayArg<double, 1>;
using U64Array1 = ArrayArg<std::uint64_t, 1>;
using F64Array2 = ArrayArg<double, 2>;
using I64Array2 = ArrayArg<std::int64_t, 2>;

// A one-dimensional array of Python objects, any stride: the array itself, for iteration.
struct ObjectArray1 {
  using Payload = frame::PyRef;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

// ---- new arrays --------------------------------------------------------------------------------

// A new array of `element` and `shape`: owning, C-contiguous, writeable, in native byte order;
// numbers are left unset, objects are None. Null with the error set.
frame::PyRef new_array(Element element, std::span<const std::size_t> shape);
// The first element of an array made by `new_array`.
char* array_data(PyObject* array) noexcept;

// A new array of `shape` holding a copy of `values` in row-major order, one block copy; `values`
// has as many elements as the shape. Null with the error set.
template <class T>
frame::PyRef array_of(std::span<const T> values, std::span<const std::size_t> shape) {
  frame::PyRef array = new_array(element_of<T>, shape);
  if (array && !values.empty()) std::memcpy(array_data(array.get()), values.data(), values.size() * sizeof(T));
  return array;
}

// A new one-dimensional array holding a copy of `values`; null with the error set.
template <class T>
frame::PyRef array_of(std::span<const T> values) {
  const std::size_t n = values.size();
  return array_of(values, std::span<const std::size_t>(&n, 1));
}

// A new one-dimensional array of T filled in place, with no NumPy call under a lock: `length()`
// gives the number of elements (none: None), taking and releasing its locks; the array is made,
// then `fill(data, n)` takes the locks again and fills its n elements, or answers false with `n`
// set to the number that now holds (none: None), and the array is made again. Null with the error
// set.
template <class T, class Length, class Fill>
frame::PyRef filled_array(Length&& length, Fill&& fill) {
  std::optional<std::size_t> n = length();
  while (n) {
    frame::PyRef array = new_array(element_of<T>, std::span<const std::size_t>(&*n, 1));
    if (!array || fill(reinterpret_cast<T*>(array_data(array.get())), n)) return array;
  }
  return frame::PyRef::borrow(Py_None);
}

// A new one-dimensional array holding a copy of the vector that `select(value)` gives (None when
// it gives null) of the value behind `cell`'s lock, made outside the lock (filled_array). Null
// with the error set.
template <class T, class Cell, class Select>
frame::PyRef locked_copy(const Cell& cell, Select&& select) {
  const auto length = [&](const auto& value) -> std::optional<std::size_t> {
    const std::vector<T>* values = select(value);
    return values != nullptr ? std::optional<std::size_t>(values->size()) : std::nullopt;
  };
  return filled_array<T>([&] { return length(*cell.read()); }, [&](T* data, std::optional<std::size_t>& n) {
    const auto value = cell.read();
    const std::vector<T>* values = select(*value);
    if (values == nullptr || values->size() != *n) {
      n = length(*value);
      return false;
    }
    if (*n > 0) std::memcpy(data, values->data(), *n * sizeof(T));
    return true;
  });
}

// A new array of objects of `shape` holding the items of the list `items` (as many as the shape
// has elements) in row-major order. Null with the error set.
frame::PyRef object_array(PyObject* items, std::span<const std::uint64_t> shape);

}  // namespace tessaro_python::numpy
