// The fields of a `PyModelSpecs` (None where absent; type sets as new lists in ascending order of
// value) and `satisfies`.
#include <cstdint>
#include <optional>
#include <vector>

#include "python/args/specs.hpp"
#include "python/classes.hpp"
#include "python/frame/bind.hpp"
#include "python/specs/specs.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::specs {
namespace {

using tessaro_types::Specs;

template <class E, int N>
std::vector<E> members(const tessaro_types::EnumSet<E, N>& set) {
  std::vector<E> out;
  set.for_each([&](E value) { out.push_back(value); });
  return out;
}

// A field as it is: None, or its value (a set of enumeration values as a list of them).
template <auto Field>
auto field(const Specs& specs) {
  const auto& value = specs.*Field;
  if constexpr (requires { members(*value); }) {
    using Members = decltype(members(*value));
    return value ? std::optional<Members>(members(*value)) : std::optional<Members>();
  } else {
    return value;
  }
}

// Whether what `specs` describes meets the requirement `other`.
bool satisfies(const Specs& specs, const Specs& other) { return specs.satisfies(other); }

const frame::Block<PyModelSpecs,
                   frame::Getter<"sense", &field<&Specs::sense>>,
                   frame::Getter<"vtypes", &field<&Specs::vtype>>,
                   frame::Getter<"constraints", &field<&Specs::constraints>>,
                   frame::Getter<"max_degree", &field<&Specs::max_degree>>,
                   frame::Getter<"max_constraint_degree", &field<&Specs::max_constraint_degree>>,
                   frame::Getter<"max_num_variables", &field<&Specs::max_num_variables>>,
                   frame::Method<"satisfies($self, other)", &satisfies, args::PyModelSpecsArg>>
    access_block;

}  // namespace
}  // namespace tessaro_python::specs
