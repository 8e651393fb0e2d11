/*
 * Binds the arguments of a call to the parameter slots of an `ArgumentDescription`, and reads str
 * arguments as UTF-8. Both forms of `match_arguments` take the same path: clear the slots and
 * place the positional arguments, bind the keywords by name, then look for required slots still
 * null. After success a null slot means an optional parameter that was not given. Slots hold the
 * caller's pointers without a reference of their own, so the arguments must outlive their use.
 */
#include "python/frame/arguments.hpp"

#include <new>
#include <string>

namespace tessaro_python::frame {
namespace {

// "PyClass.function()": how every argument error names the member; "function()" for a module
// function, which has no class name.
std::string member_text(const ArgumentDescription& d) {
  if (d.class_name[0] == '\0') return std::string(d.function_name) + "()";
  return std::string(d.class_name) + "." + d.function_name + "()";
}

// With 1 required of 3 parameters and 4 given, the text reads "takes from 1 to 3 positional
// arguments but 4 were given".
void too_many_positional(const ArgumentDescription& d, Py_ssize_t given) {
  const std::string member = member_text(d);
  const char* verb = given == 1 ? "was" : "were";
  if (d.required == d.count) {
    PyErr_Format(PyExc_TypeError, "%s takes %zu positional arguments but %zd %s given", member.c_str(), d.count,
                 given, verb);
  } else {
    PyErr_Format(PyExc_TypeError, "%s takes from %zu to %zu positional arguments but %zd %s given", member.c_str(),
                 d.required, d.count, given, verb);
  }
}

void missing_arguments(const ArgumentDescription& d, PyObject** out) {
  // Counted before the names are joined, since the separators depend on the total.
  std::size_t missing = 0;
  for (std::size_t i = 0; i < d.required; ++i) missing += out[i] == nullptr;
  // 'a'; 'a' and 'b'; 'a', 'b', and 'c'
  std::string names;
  std::size_t listed = 0;
  for (std::size_t i = 0; i < d.required; ++i) {
    if (out[i] != nullptr) continue;
    ++listed;
    if (listed > 1) {
      // With three missing, the second name follows ", " and the third ", and "; with two, only "
      // and " stands between them.
      if (missing > 2) names += ",";
      names += listed == missing ? " and " : " ";
    }
    names += "'";
    names += d.names[i];
    names += "'";
  }
  const std::string member = member_text(d);
  PyErr_Format(PyExc_TypeError, "%s missing %zu required positional %s: %s", member.c_str(), missing,
               missing == 1 ? "argument" : "arguments", names.c_str());
}

bool intern_names(const ArgumentDescription& d) {
  // Slots are filled in order, so a set last slot means all are set. After a failure partway, the
  // next call goes on from the first null slot.
  if (d.count == 0 || d.interned[d.count - 1] != nullptr) return true;
  for (std::size_t i = 0; i < d.count; ++i) {
    if (d.interned[i] != nullptr) continue;
    d.interned[i] = PyUnicode_InternFromString(d.names[i]);  // kept for the process
    if (d.interned[i] == nullptr) return false;
  }
  return true;
}

// The index of the parameter named `keyword`, or -1 (with no error) for none.
Py_ssize_t parameter_index(const ArgumentDescription& d, PyObject* keyword) {
  // Pointer identity is tried for all names first, as keywords written in source are normally
  // interned; the text comparison below catches strings built at run time.
  for (std::size_t i = 0; i < d.count; ++i) {
    if (keyword == d.interned[i]) return static_cast<Py_ssize_t>(i);
  }
  for (std::size_t i = 0; i < d.count; ++i) {
    if (PyUnicode_Compare(keyword, d.interned[i]) == 0) return static_cast<Py_ssize_t>(i);
  }
  return -1;
}

// Stores the keyword argument `value`; false with the error set.
bool bind_keyword(const ArgumentDescription& d, PyObject* keyword, PyObject* value, PyObject** out) {
  if (!PyUnicode_Check(keyword)) {
    PyErr_SetString(PyExc_TypeError, "keywords must be strings");
    return false;
  }
  const Py_ssize_t index = parameter_index(d, keyword);
  if (index < 0) {
    const std::string member = member_text(d);
    PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", member.c_str(), keyword);
    return false;
  }
  // The slot may have been filled by a positional argument or by an earlier keyword.
  if (out[index] != nullptr) {
    const std::string member = member_text(d);
    PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%U'", member.c_str(), keyword);
    return false;
  }
  out[index] = value;
  return true;
}

// Looks only at the first `d.required` slots, so required parameters must precede the optional
// ones in `d.names`.
bool check_missing(const ArgumentDescription& d, PyObject** out) {
  for (std::size_t i = 0; i < d.required; ++i) {
    if (out[i] == nullptr) {
      missing_arguments(d, out);
      return false;
    }
  }
  return true;
}

bool fill_positional(const ArgumentDescription& d, PyObject* const* args, Py_ssize_t nargs, PyObject** out) {
  // Every slot is cleared first because the later steps read null as "not given".
  for (std::size_t i = 0; i < d.count; ++i) out[i] = nullptr;
  if (static_cast<std::size_t>(nargs) > d.count) {
    too_many_positional(d, nargs);
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
  return intern_names(d);
}

}  // namespace

bool match_arguments(const ArgumentDescription& d, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     PyObject** out) {
  try {
    if (!fill_positional(d, args, nargs, out)) return false;
    if (kwnames != nullptr) {
      const Py_ssize_t keywords = PyTuple_GET_SIZE(kwnames);
      for (Py_ssize_t k = 0; k < keywords; ++k) {
        // Keyword values follow the positional ones in `args`: with `nargs` 2, the first keyword's
        // value is `args[2]`.
        if (!bind_keyword(d, PyTuple_GET_ITEM(kwnames, k), args[nargs + k], out)) return false;
      }
    }
    return check_missing(d, out);
  } catch (const std::bad_alloc&) {  // texts of the errors could not be built
    PyErr_NoMemory();
    return false;
  }
}

bool match_arguments(const ArgumentDescription& d, PyObject* args, PyObject* kwargs, PyObject** out) {
  try {
    if (!fill_positional(d, &PyTuple_GET_ITEM(args, 0), PyTuple_GET_SIZE(args), out)) return false;
    if (kwargs != nullptr) {
      Py_ssize_t position = 0;
      PyObject *keyword, *value;
      while (PyDict_Next(kwargs, &position, &keyword, &value)) {
        if (!bind_keyword(d, keyword, value, out)) return false;
      }
    }
    return check_missing(d, out);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return false;
  }
}

// The view points into memory owned by `object` and is valid only while that object lives. For
// non-ASCII text the interpreter caches the UTF-8 form in the str; a lone surrogate cannot be
// encoded and fails.
bool extract_str_view(PyObject* object, std::string_view& out) {
  if (!PyUnicode_Check(object)) {
    set_cast_error(object, "str");
    return false;
  }
  // An ASCII str's characters are its UTF-8 text.
  if (PyUnicode_IS_COMPACT_ASCII(object)) {
    out = std::string_view(static_cast<const char*>(PyUnicode_DATA(object)),
                           static_cast<std::size_t>(PyUnicode_GET_LENGTH(object)));
    return true;
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(object, &size);
  if (text == nullptr) return false;
  out = std::string_view(text, static_cast<std::size_t>(size));
  return true;
}

// Copies the text, so `out` may outlive `object`; on failure `out` is left as it was.
bool extract_str(PyObject* object, std::string& out) {
  std::string_view text;
  if (!extract_str_view(object, text)) return false;
  out.assign(text);
  return true;
}

}  // namespace tessaro_python::frame
