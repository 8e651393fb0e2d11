// Random model terms for the benchmarks, and the size of a model for per-term figures.
#pragma once

#include <cstddef>
#include <random>

#include "core/model.hpp"

// A coefficient from -3.5 to 4.5 in steps of 1 (never zero).
inline double random_bias(std::mt19937_64& rng) { return static_cast<double>(static_cast<int>(rng() % 9) - 4) + 0.5; }

// One linear term on each of the variables 0 to n - 1, then `pairs` draws of two of them, each
// pair of distinct variables adding a quadratic term; the expression is left settled, ready to read.
inline void add_random_terms(tessaro_core::Expression& expression, std::size_t n, std::size_t pairs,
                             std::mt19937_64& rng) {
  using tessaro_core::VarId;
  for (std::size_t k = 0; k < n; ++k) expression.add_linear(static_cast<VarId>(k), random_bias(rng));
  for (std::size_t k = 0; k < pairs; ++k) {
    const VarId i = static_cast<VarId>(rng() % n), j = static_cast<VarId>(rng() % n);
    if (i != j) expression.add_quadratic(i, j, random_bias(rng));
  }
  expression.settle();
}

// The terms of the objective and of every left-hand side, the constants included.
inline std::size_t terms_of(const tessaro_core::Model& model) {
  std::size_t terms = 0;
  const auto count = [&terms](const tessaro_core::TermView&) { return ++terms, true; };
  model.objective().for_each_item(count);
  for (const auto& [key, constraint] : model.constraints()) constraint.lhs().for_each_item(count);
  return terms;
}
