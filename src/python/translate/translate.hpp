// The translator classes and the QUBO matrix. Declared here with their settings; they get their
// content and members with the translators.
#pragma once

#include "python/frame/object.hpp"

namespace tessaro_python::translate {

struct PyLpTranslator : frame::ClassDef<PyLpTranslator, "PyLpTranslator", frame::kGuarded> {};
struct PyMpsTranslator : frame::ClassDef<PyMpsTranslator, "PyMpsTranslator", frame::kGuarded> {};
struct PyBqmTranslator : frame::ClassDef<PyBqmTranslator, "PyBqmTranslator", frame::kGuarded> {};
struct PyQuboTranslator : frame::ClassDef<PyQuboTranslator, "PyQuboTranslator", frame::kGuarded> {};
struct PyQubo : frame::ClassDef<PyQubo, "PyQubo", frame::kGuarded> {};

}  // namespace tessaro_python::translate
