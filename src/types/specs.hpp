// What a model is, or what a consumer of models requires.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "types/enum_set.hpp"
#include "types/enums.hpp"

namespace tessaro_types {

// Every field is optional: absent means nothing is stated about it.
struct Specs {
  std::optional<Sense> sense;
  std::optional<VtypeSet> vtype;
  std::optional<CtypeSet> constraints;
  std::optional<std::uint64_t> max_degree;
  std::optional<std::uint64_t> max_constraint_degree;
  std::optional<std::uint64_t> max_num_variables;

  // Whether a model described by these specs meets the requirement `other`: an absent field of
  // `other` accepts anything, an absent field here fails any requirement on it.
  bool satisfies(const Specs& other) const noexcept;

  friend bool operator==(const Specs&, const Specs&) = default;
};

}  // namespace tessaro_types
