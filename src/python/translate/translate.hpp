// The translator classes and the QUBO matrix. The four translators hold nothing: their members
// are static methods, and Python cannot make their objects. A `PyQubo` holds the matrix that
// `PyQuboTranslator.from_ts` made, fixed from then on.
#pragma once

#include <type_traits>

#include "python/frame/object.hpp"
#include "python/frame/to_python.hpp"
#include "translate/qubo/translator.hpp"

namespace tessaro_python::translate {

struct PyLpTranslator : frame::ClassDef<PyLpTranslator, "PyLpTranslator", frame::kGuarded> {
  struct Content {};
  static constexpr bool read_only = true;
};
struct PyMpsTranslator : frame::ClassDef<PyMpsTranslator, "PyMpsTranslator", frame::kGuarded> {
  struct Content {};
  static constexpr bool read_only = true;
};
struct PyBqmTranslator : frame::ClassDef<PyBqmTranslator, "PyBqmTranslator", frame::kGuarded> {
  struct Content {};
  static constexpr bool read_only = true;
};
struct PyQuboTranslator : frame::ClassDef<PyQuboTranslator, "PyQuboTranslator", frame::kGuarded> {
  struct Content {};
  static constexpr bool read_only = true;
};
struct PyQubo : frame::ClassDef<PyQubo, "PyQubo", frame::kGuarded> {
  using Content = tessaro_translate::qubo::Qubo;
  static constexpr bool read_only = true;
};

}  // namespace tessaro_python::translate
