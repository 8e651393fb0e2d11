// The routines that turn variable keys into names and value lists for the solution builders.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <tsl/ordered_map.h>

#include "core/string_hash.hpp"
#include "core/var_ref.hpp"
#include "python/args/var_key.hpp"
#include "types/enums.hpp"

namespace tessaro_python::sol {

using tessaro_types::Vtype;

// Values by variable name, in the order the names were first given.
using ValueLists = tsl::ordered_map<std::string, std::vector<double>, tessaro_core::StringHash, std::equal_to<>>;
using VtypesByName = std::unordered_map<std::string, Vtype, tessaro_core::StringHash, std::equal_to<>>;

// The names of an environment's own listing, taken just before: a handle that does not resolve is
// a fault.
std::vector<std::string> collect_var_names(const std::vector<tessaro_core::VarRef>& vars);

// An empty list per key's name, in key order; a name given twice keeps its first place. The first
// key whose variable was removed stops it with VariableNotExisting (the variable's id).
ValueLists empty_value_lists_by_name(const std::vector<args::VarKey::Payload>& keys);

// The keys' names paired in order with `vtypes` (the shorter list decides how many); a later name
// replaces the type of an earlier one. Errors as `empty_value_lists_by_name`.
VtypesByName vtypes_by_name(const std::vector<args::VarKey::Payload>& keys, const std::vector<Vtype>& vtypes);

}  // namespace tessaro_python::sol
