// The fields of a `PyModelSpecs` (None where absent; type sets as new lists in ascending order of
// value) and `satisfies`.
#include <cstdint>
#include <optional>
#include <vector>

#include "python/args/specs.hpp"
#include "python/frame/bind.hpp"
#include "python/specs/specs.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::specs {
namespace {

using tessaro_types::Specs;

PyObject* sense(const Specs& specs) {
  if (!specs.sense) Py_RETURN_NONE;
  return frame::Class<types::PySense>::create(*specs.sense);
}

// A new list of new enumeration objects, one per member of the set, or None.
template <auto Field, class Py>
PyObject* type_set(const Specs& specs) {
  const auto& set = specs.*Field;
  if (!set) Py_RETURN_NONE;
  std::vector<typename Py::Content> members;
  set->for_each([&](typename Py::Content value) { members.push_back(value); });
  return frame::list_of(members, &frame::Class<Py>::create);
}

template <std::optional<std::uint64_t> Specs::*Field>
std::optional<std::uint64_t> limit(const Specs& specs) {
  return specs.*Field;
}

// Whether what `specs` describes meets the requirement `other`.
bool satisfies(const Specs& specs, const Specs& other) { return specs.satisfies(other); }

const frame::Block<PyModelSpecs,
                   frame::Getter<"sense", &sense>,
                   frame::Getter<"vtypes", &type_set<&Specs::vtype, types::PyVtype>>,
                   frame::Getter<"constraints", &type_set<&Specs::constraints, types::PyCtype>>,
                   frame::Getter<"max_degree", &limit<&Specs::max_degree>>,
                   frame::Getter<"max_constraint_degree", &limit<&Specs::max_constraint_degree>>,
                   frame::Getter<"max_num_variables", &limit<&Specs::max_num_variables>>,
                   frame::Method<"satisfies($self, other)", &satisfies, args::PyModelSpecsArg>>
    access_block;

}  // namespace
}  // namespace tessaro_python::specs
