// The stored form of an expression to the bit, for tests that compare two ways of building one.
#pragma once

#include <bit>
#include <cstdio>
#include <string>

#include "core/expression.hpp"

// Every stored entry with the bits of its bias, and which stores are present (of a settled copy).
inline std::string dump(tessaro_core::Expression e) {
  e.settle();
  const auto bits = [](double x) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)));
    return std::string(buffer);
  };
  std::string out = "offset " + bits(e.offset()) + "\nlinear";
  for (const auto& t : e.linear_store().terms()) out += " " + std::to_string(t.idx) + ":" + bits(t.bias);
  if (e.quadratic_store()) {
    out += "\nquadratic";
    for (const auto& row : e.quadratic_store()->rows()) {
      out += " |" + std::to_string(row.idx);
      for (const auto& c : row.neighborhood.terms()) out += " " + std::to_string(c.idx) + ":" + bits(c.bias);
    }
  }
  if (e.higher_order_store()) {
    out += "\nhigher";
    for (const auto& [key, bias] : *e.higher_order_store()) {
      out += " ";
      for (tessaro_core::VarId id : key) out += std::to_string(id) + ",";
      out += bits(bias);
    }
  }
  return out;
}

