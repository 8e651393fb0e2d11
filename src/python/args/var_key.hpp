// The key of solution data given from Python: a variable name or a variable.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/var_ref.hpp"
#include "python/frame/py_ref.hpp"

namespace tessaro_python::args {

// A str (or an instance of a subclass) gives a name key, else the variable adapter a variable key;
// anything else is refused with TypeError "keys have to be 'str' or 'Variable'". Nothing is
// hashed: a variable removed from its environment has no name, and the member that resolves the
// key's name reports it.
struct VarKey {
  using Payload = std::variant<std::string, tessaro_core::VarRef>;
  enum : std::size_t { kName, kVariable };
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

// A sequence of keys as Seq<VarKey> takes them, with its errors, each name left in its str: a
// view of the str's own UTF-8 text (nothing copied), the str held by the payload so that the view
// stays valid whatever runs after the conversion.
struct VarKeyViews {
  using Key = std::variant<std::string_view, tessaro_core::VarRef>;
  struct Payload {
    // What holds the str items the views read: a tuple of every item, or the items one each.
    std::vector<frame::PyRef> texts;
    std::vector<Key> keys;            // in sequence order
  };
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

// The key's name: the text, or the variable's current name (VariableNotExisting with its id).
std::string key_name(const VarKey::Payload& key);

}  // namespace tessaro_python::args
