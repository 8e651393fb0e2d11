#include "python/args/var_key.hpp"

#include <utility>

#include "python/args/elementary.hpp"
#include "python/args/var.hpp"
#include "python/frame/arguments.hpp"

namespace tessaro_python::args {

bool VarKey::extract(PyObject* object, std::optional<Payload>& out) {
  if (PyUnicode_Check(object)) {
    std::optional<std::string> name;
    if (!Str::extract(object, name)) return false;
    out.emplace(std::in_place_index<kName>, std::move(*name));
    return true;
  }
  std::optional<tessaro_core::VarRef> var;
  if (PyVarArg::match(object, var)) {
    out.emplace(std::in_place_index<kVariable>, std::move(*var));
    return true;
  }
  if (PyErr_Occurred()) return false;
  PyErr_SetString(PyExc_TypeError, "keys have to be 'str' or 'Variable'");
  return false;
}

bool VarKeyViews::extract(PyObject* object, std::optional<Payload>& out) {
  PyObject* iterator = nullptr;
  std::size_t hint = 0;
  if (!detail::begin_sequence(object, iterator, hint)) return false;
  Payload items;
  items.keys.reserve(hint);
  items.texts.reserve(hint);
  bool ok = true;
  while (PyObject* item = PyIter_Next(iterator)) {
    frame::PyRef held = frame::PyRef::steal(item);
    if (PyUnicode_Check(item)) {
      std::string_view text;
      ok = frame::extract_str_view(item, text);
      if (!ok) break;
      items.keys.emplace_back(std::in_place_index<0>, text);
      items.texts.push_back(std::move(held));
      continue;
    }
    // Not a str: a variable, or VarKey's error.
    std::optional<VarKey::Payload> key;
    ok = VarKey::extract(item, key);
    if (!ok) break;
    items.keys.emplace_back(std::in_place_index<1>, std::move(std::get<VarKey::kVariable>(*key)));
  }
  Py_DECREF(iterator);
  if (!ok || PyErr_Occurred()) return false;
  out.emplace(std::move(items));
  return true;
}

std::string key_name(const VarKey::Payload& key) {
  if (const auto* name = std::get_if<VarKey::kName>(&key)) return *name;
  return std::get<VarKey::kVariable>(key).name();
}

}  // namespace tessaro_python::args
