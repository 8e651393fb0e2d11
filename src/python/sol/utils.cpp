#include "python/sol/utils.hpp"

#include <algorithm>

#include "error/error.hpp"
#include "error/fault.hpp"

namespace tessaro_python::sol {

std::vector<std::string> collect_var_names(const std::vector<tessaro_core::VarRef>& vars) {
  std::vector<std::string> names;
  names.reserve(vars.size());
  for (const tessaro_core::VarRef& var : vars) {
    try {
      names.push_back(var.name());
    } catch (const tessaro_error::TessaroError& error) {
      tessaro_error::raise_fault("a variable of the environment's listing has no name: " + error.plain_text());
    }
  }
  return names;
}

ValueLists empty_value_lists_by_name(const std::vector<args::VarKey::Payload>& keys) {
  ValueLists lists;
  lists.reserve(keys.size());
  for (const args::VarKey::Payload& key : keys) lists.try_emplace(args::key_name(key));
  return lists;
}

VtypesByName vtypes_by_name(const std::vector<args::VarKey::Payload>& keys, const std::vector<Vtype>& vtypes) {
  VtypesByName types;
  const std::size_t n = std::min(keys.size(), vtypes.size());
  types.reserve(n);
  for (std::size_t i = 0; i < n; ++i) types.insert_or_assign(args::key_name(keys[i]), vtypes[i]);
  return types;
}

}  // namespace tessaro_python::sol
