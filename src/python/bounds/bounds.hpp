// `PyBounds`, `PyUnbounded` and `BoundValue`, the conversion of one bound side.
//
// A `PyBounds` holds a shared, locked `BoundsContent`: concrete bounds (the ready-made bounds, a
// variable's bounds) or lazy bounds (as `PyBounds(...)` was given them). Only the texts tell the
// two forms apart; every other reader sees two sides, each a value, Unbounded or not given.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <type_traits>
#include <variant>

#include "io/format.hpp"
#include "python/frame/object.hpp"
#include "python/frame/shared.hpp"
#include "python/frame/to_python.hpp"
#include "types/bounds.hpp"

namespace tessaro_python::bounds {

struct BoundsContent {
  std::variant<tessaro_types::Bounds, tessaro_types::LazyBounds> form;

  // Both sides as the caller of a variable constructor gives them: concrete bounds give two.
  tessaro_types::LazyBounds sides() const;
};

struct PyBounds : frame::ClassDef<PyBounds, "PyBounds", frame::kGuarded> {
  using Constructor = frame::Def<"PyBounds(lower=..., upper=...)">;
  using Content = frame::Shared<BoundsContent>;
};

// The class object is the Python value of an unbounded side; its instances (made only from a
// capsule) count as one too.
struct PyUnbounded : frame::ClassDef<PyUnbounded, "PyUnbounded", frame::kSubclassableGuarded> {
  using Constructor = frame::Def<"PyUnbounded()">;
  struct Content {};
};

// One bound side as a Python argument: a number, None (not given) or Unbounded.
struct BoundValue {
  using Payload = std::optional<tessaro_types::Bound>;
  // Fails with PyTessaroError "Expected float, None, or 'Unbounded'", which no parameter name
  // prefixes.
  static bool extract(PyObject* object, std::optional<Payload>& out);
  // A float, None, or the class object `PyUnbounded`.
  static PyObject* to_python(const Payload& side);
};

}  // namespace tessaro_python::bounds

template <>
struct tessaro_io::CustomFormat<tessaro_python::bounds::BoundsContent> {
  static void fmt(const tessaro_python::bounds::BoundsContent& bounds, std::string& out, const FormatOpt& opt);
  static void dbg(const tessaro_python::bounds::BoundsContent& bounds, std::string& out, const FormatOpt& opt);
};
