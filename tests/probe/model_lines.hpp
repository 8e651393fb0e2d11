// What the translator probes share: the text form of a model, writing a model in both formats,
// and how a failure ends a probe.
//
// A model prints as lines: "name NAME", "sense Minimize|Maximize", one "var NAME TYPE LOWER UPPER"
// per variable of the environment in id order ("U" for an unbounded side), "obj COEF NAME..." per
// objective term (no name for the constant), then per constraint "row KEY CMP RHS" followed by
// its "term COEF NAME..." lines. Numbers with 17 significant digits.
#pragma once

#include <cstdio>
#include <string>

#include "core/model.hpp"
#include "error/error.hpp"
#include "translate/lp/translator.hpp"
#include "translate/mps/translator.hpp"

namespace probe {

using namespace tessaro_core;

inline void print_number(double x) { std::printf(" %.17g", x); }

inline void print_terms(const char* head, const Expression& e) {
  const auto env = e.env().read();
  e.for_each_item([&](const TermView& term) {
    std::printf("%s", head);
    print_number(term.bias);
    for (VarId id : term.ids) std::printf(" %s", env->get(id).name.str().c_str());
    std::printf("\n");
    return true;
  });
}

inline void print_model(const Model& m) {
  std::printf("name %s\nsense %s\n", m.name().c_str(), m.sense() == Sense::Minimize ? "Minimize" : "Maximize");
  {
    const auto env = m.environment().read();
    for (const auto& [id, v] : env->vars()) {
      std::printf("var %s %s", v.name.str().c_str(), std::string(tessaro_types::to_string(v.vtype)).c_str());
      for (const auto& side : {v.bounds.lower, v.bounds.upper}) {
        if (side.is_bounded()) {
          print_number(side.value());
        } else {
          std::printf(" U");
        }
      }
      std::printf("\n");
    }
  }
  print_terms("obj", m.objective());
  for (const auto& [key, c] : m.constraints()) {
    std::printf("row %s %s", key.c_str(), std::string(tessaro_types::to_string(c.comparator())).c_str());
    print_number(c.rhs());
    std::printf("\n");
    print_terms("term", c.lhs());
  }
}

// `run` with a TessaroError printed as "error: TEXT" and the exit status 1.
// The model written as LP to the file `lp` and as MPS to the file `mps`.
inline void write_lp_and_mps(const Model& m, const std::string& lp, const std::string& mps) {
  tessaro_translate::lp::LpTranslator::back_translate(m, lp);
  tessaro_translate::mps::MpsTranslator::back_translate(m, mps);
}

inline int guarded(int (*run)(int, char**), int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const tessaro_error::TessaroError& error) {
    std::printf("error: %s\n", error.plain_text().c_str());
    return 1;
  }
}

}  // namespace probe
