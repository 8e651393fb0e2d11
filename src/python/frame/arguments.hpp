// Matching the arguments of a call to the parameters of a member.
//
// Every parameter can be given by position or by keyword; a member's leading `required`
// parameters must be given. The checks run in this order: the number of positional arguments,
// then each keyword (unknown, or given twice), then the missing parameters. The matched
// arguments are borrowed references, null for a parameter that was not given.
// The description comes from a member's text signature (signature.hpp); the typed members of
// bind.hpp match through it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "python/frame/python_errors.hpp"

namespace tessaro_python::frame {

struct ArgumentDescription {
  const char* class_name;
  const char* function_name;  // "__new__" for a constructor
  const char* const* names;
  PyObject** interned;        // one interned str per parameter, made on first use
  std::size_t count;
  std::size_t required;
};

// Each returns false with the error set when the arguments do not match. Making an error's objects
// may run Python code (the collector's finalizers), from which the forced unwind of a thread that
// the interpreter ends at exit passes.
// The fast-call form: `args[0..nargs)` by position, then one value per name of `kwnames`.
bool match_arguments(const ArgumentDescription& description, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, PyObject** out);
// The constructor form: a tuple and a dictionary (or null).
bool match_arguments(const ArgumentDescription& description, PyObject* args, PyObject* kwargs,
                     PyObject** out);

// A Python str (or an instance of a subclass) as UTF-8 text; anything else fails with TypeError
// "'{}' object cannot be cast as 'str'".
bool extract_str(PyObject* object, std::string& out);
// The same as a view of the str's own UTF-8 text, valid while the str lives.
bool extract_str_view(PyObject* object, std::string_view& out);

}  // namespace tessaro_python::frame
