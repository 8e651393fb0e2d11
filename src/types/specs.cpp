#include "types/specs.hpp"

namespace tessaro_types {
namespace {

template <typename T, typename Passes>
bool field_passes(const std::optional<T>& mine, const std::optional<T>& required, Passes passes) {
  return !required || (mine && passes(*mine, *required));
}

bool not_greater(std::uint64_t mine, std::uint64_t required) { return mine <= required; }

template <typename T, typename Text>
void append_field(std::string& out, const char* name, const std::optional<T>& value, Text text) {
  out += name;
  out += '=';
  if (value) {
    out += text(*value);
  } else {
    out += "None";
  }
}

}  // namespace

bool Specs::satisfies(const Specs& other) const noexcept {
  return field_passes(sense, other.sense, [](Sense a, Sense b) { return a == b; }) &&
         field_passes(vtype, other.vtype, [](VtypeSet a, VtypeSet b) { return a.is_subset_of(b); }) &&
         field_passes(constraints, other.constraints, [](CtypeSet a, CtypeSet b) { return a.is_subset_of(b); }) &&
         field_passes(max_degree, other.max_degree, not_greater) &&
         field_passes(max_constraint_degree, other.max_constraint_degree, not_greater) &&
         field_passes(max_num_variables, other.max_num_variables, not_greater);
}

std::string Specs::plain_text() const {
  const auto count = [](std::uint64_t n) { return std::to_string(n); };
  std::string out = "ModelSpecs(";
  append_field(out, "sense", sense, [](Sense s) { return std::string(to_string(s)); });
  append_field(out, ", vtype", vtype, [](VtypeSet s) { return s.plain_text(); });
  append_field(out, ", constraints", constraints, [](CtypeSet s) { return s.plain_text(); });
  append_field(out, ", max_degree", max_degree, count);
  append_field(out, ", max_constraint_degree", max_constraint_degree, count);
  append_field(out, ", max_num_variables", max_num_variables, count);
  out += ')';
  return out;
}

}  // namespace tessaro_types
