// The size of a model for per-term figures: the terms of its objective and of every left-hand
// side, the constants included.
#pragma once

#include <cstddef>

#include "core/model.hpp"

inline std::size_t terms_of(const tessaro_core::Model& model) {
  std::size_t terms = 0;
  const auto count = [&terms](const tessaro_core::TermView&) { return ++terms, true; };
  model.objective().for_each_item(count);
  for (const auto& [key, constraint] : model.constraints()) constraint.lhs().for_each_item(count);
  return terms;
}
