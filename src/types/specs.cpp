/*
 * Compares two sets of optional statements field by field and joins the results with &&, so the
 * first field that fails ends the comparison.
 */
#include "types/specs.hpp"

namespace tessaro_types {
namespace {

template <typename T, typename Passes>
bool field_passes(const std::optional<T>& mine, const std::optional<T>& required, Passes passes) {
  // `passes` runs only when both values are present: a stated degree of 2 meets a limit of 3, an
  // absent one fails it.
  return !required || (mine && passes(*mine, *required));
}

bool not_greater(std::uint64_t mine, std::uint64_t required) { return mine <= required; }

}  // namespace

bool Specs::satisfies(const Specs& other) const noexcept {
  return field_passes(sense, other.sense, [](Sense a, Sense b) { return a == b; }) &&
         field_passes(vtype, other.vtype, [](VtypeSet a, VtypeSet b) { return a.is_subset_of(b); }) &&
         field_passes(constraints, other.constraints, [](CtypeSet a, CtypeSet b) { return a.is_subset_of(b); }) &&
         field_passes(max_degree, other.max_degree, not_greater) &&
         field_passes(max_constraint_degree, other.max_constraint_degree, not_greater) &&
         field_passes(max_num_variables, other.max_num_variables, not_greater);
}

}  // namespace tessaro_types
