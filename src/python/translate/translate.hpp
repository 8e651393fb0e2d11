// The translator classes and the QUBO matrix. Declared here with their settings; they get their
// content and members with the translators.
#pragma once

#include "python/frame/object.hpp"

namespace tessaro_python::translate {

inline constexpr frame::ClassFlags kGuarded{.guarded = true};

struct PyLpTranslator : frame::ClassDef<PyLpTranslator, "PyLpTranslator"> {
  static constexpr frame::ClassFlags flags = kGuarded;
};
struct PyMpsTranslator : frame::ClassDef<PyMpsTranslator, "PyMpsTranslator"> {
  static constexpr frame::ClassFlags flags = kGuarded;
};
struct PyBqmTranslator : frame::ClassDef<PyBqmTranslator, "PyBqmTranslator"> {
  static constexpr frame::ClassFlags flags = kGuarded;
};
struct PyQuboTranslator : frame::ClassDef<PyQuboTranslator, "PyQuboTranslator"> {
  static constexpr frame::ClassFlags flags = kGuarded;
};
struct PyQubo : frame::ClassDef<PyQubo, "PyQubo"> {
  static constexpr frame::ClassFlags flags = kGuarded;
};

}  // namespace tessaro_python::translate
