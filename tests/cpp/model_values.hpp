// Expressions compared by their values at points given by variable name, for the translator
// round trips.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "core/model.hpp"

// The value of `e` at the point given by name, and the sum of its terms' sizes.
inline std::pair<double, double> value_at(const tessaro_core::Expression& e, const std::map<std::string, double>& point) {
  double value = 0.0, size = 0.0;
  const auto env = e.env().read();
  e.for_each_item([&](const tessaro_core::TermView& term) {
    double t = term.bias;
    for (tessaro_core::VarId id : term.ids) t *= point.at(env->get(id).name.str());
    value += t;
    size += std::fabs(t);
    return true;
  });
  return {value, size};
}

inline void expect_same_value(const tessaro_core::Expression& a, const tessaro_core::Expression& b,
                              const std::map<std::string, double>& point, const std::string& what) {
  const auto [va, sa] = value_at(a, point);
  const auto [vb, sb] = value_at(b, point);
  EXPECT_LE(std::fabs(va - vb), 1e-12 * std::max({1.0, sa, sb})) << what << ": " << va << " " << vb;
}

// The objectives and every constraint of `original` (by key in `read`) at one point.
inline void expect_same_model_values(const tessaro_core::Model& original, const tessaro_core::Model& read,
                                     const std::map<std::string, double>& point, const std::string& what) {
  expect_same_value(original.objective(), read.objective(), point, "objective " + what);
  for (const auto& [key, c] : original.constraints()) {
    const tessaro_core::Constraint& back = read.constraints().get(key);
    EXPECT_EQ(back.comparator(), c.comparator()) << key << " " << what;
    EXPECT_EQ(back.rhs(), c.rhs()) << key << " " << what;
    expect_same_value(c.lhs(), back.lhs(), point, key + " " + what);
  }
}

// Both sides of bounds as numbers, an unbounded side as an infinity.
inline std::pair<double, double> bound_sides(const tessaro_types::Bounds& b) {
  return {b.lower.is_bounded() ? b.lower.value() : -INFINITY, b.upper.is_bounded() ? b.upper.value() : INFINITY};
}
