#include "python/args/var_key.hpp"

#include <utility>

#include "python/args/elementary.hpp"
#include "python/args/var.hpp"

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

std::string key_name(const VarKey::Payload& key) {
  if (const auto* name = std::get_if<VarKey::kName>(&key)) return *name;
  return std::get<VarKey::kVariable>(key).name();
}

}  // namespace tessaro_python::args
