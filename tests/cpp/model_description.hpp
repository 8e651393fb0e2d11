// Models as compact texts for the translator tests: "max " for a maximizing sense, the name, the
// variables in id order as name:type[lower,upper] ("U" for Unbounded), "obj:" and the objective's
// terms, one "key:" per constraint with its terms, comparator and right-hand side.
#pragma once

#include <string>

#include "core/model.hpp"
#include "types/number_text.hpp"

inline std::string terms_text(const tessaro_core::Expression& e) {
  std::string out;
  const auto env = e.env().read();
  e.for_each_item([&](const tessaro_core::TermView& term) {
    out += ' ' + tessaro_types::plain_text(term.bias);
    for (tessaro_core::VarId id : term.ids) out += '*' + env->get(id).name.str();
    return true;
  });
  return out;
}

inline std::string describe(const tessaro_core::Model& m) {
  std::string out = m.sense() == tessaro_types::Sense::Maximize ? "max " : "";
  out += m.name() + " |";
  {
    const auto env = m.environment().read();
    for (const auto& [id, v] : env->vars()) {
      const auto side = [](const tessaro_types::Bound& b) {
        return b.is_bounded() ? tessaro_types::plain_text(b.value()) : std::string("U");
      };
      out += ' ' + v.name.str() + ':' + std::string(tessaro_types::to_string(v.vtype)) + '[' + side(v.bounds.lower) +
             ',' + side(v.bounds.upper) + ']';
    }
  }
  out += " | obj:" + terms_text(m.objective());
  for (const auto& [key, c] : m.constraints()) {
    out += " | " + key + ":" + terms_text(c.lhs()) + ' ' + std::string(tessaro_types::to_string(c.comparator())) + ' ' +
           tessaro_types::plain_text(c.rhs());
  }
  return out;
}
