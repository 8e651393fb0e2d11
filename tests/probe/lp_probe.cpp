// Test-only probe of the LP translator, driven by the Python interop tests and the LP benchmark.
//
//   lp_probe describe FILE            reads the LP file and prints the model
//   lp_probe random SEED MODE OUT     writes a random model ("any", or "linear": linear rows and
//                                     finite bounds below 1e20) to OUT and prints it
//   lp_probe time FILE OUT REPEAT     reads FILE and writes the model to OUT, REPEAT times each,
//                                     and prints the best seconds: "read S write S"
//
// A model prints as lines: "name NAME", "sense Minimize|Maximize", one "var NAME TYPE LOWER UPPER"
// per variable of the environment in id order ("U" for an unbounded side), "obj COEF NAME..." per
// objective term (no name for the constant), then per constraint "row KEY CMP RHS" followed by
// its "term COEF NAME..." lines. Numbers with 17 significant digits. A failure prints
// "error: TEXT" and exits with 1.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "error/error.hpp"
#include "random_lp_model.hpp"
#include "translate/lp/translator.hpp"

using namespace tessaro_core;
using tessaro_translate::lp::LpTranslator;

namespace {

void print_number(double x) { std::printf(" %.17g", x); }

void print_terms(const char* head, const Expression& e) {
  const auto env = e.env().read();
  e.for_each_item([&](const TermView& term) {
    std::printf("%s", head);
    print_number(term.bias);
    for (VarId id : term.ids) std::printf(" %s", env->get(id).name.str().c_str());
    std::printf("\n");
    return true;
  });
}

void print_model(const Model& m) {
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

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "describe" && argc == 3) {
    print_model(LpTranslator::translate(read_file(argv[2])));
    return 0;
  }
  if (command == "random" && argc == 5) {
    const Model m = lp_testing::random_lp_model(std::stoull(argv[2]), std::string(argv[3]) == "linear");
    LpTranslator::back_translate(m, std::string(argv[4]));
    print_model(m);
    return 0;
  }
  if (command == "time" && argc == 5) {
    const std::string text = read_file(argv[2]);
    double best_read = 1e300, best_write = 1e300;
    for (int k = 0, repeat = std::stoi(argv[4]); k < repeat; ++k) {
      auto start = std::chrono::steady_clock::now();
      const Model m = LpTranslator::translate(text);
      best_read = std::min(best_read, seconds_since(start));
      start = std::chrono::steady_clock::now();
      LpTranslator::back_translate(m, std::string(argv[3]));
      best_write = std::min(best_write, seconds_since(start));
    }
    std::printf("read %.6f write %.6f\n", best_read, best_write);
    return 0;
  }
  std::fprintf(stderr, "usage: lp_probe describe FILE | random SEED MODE OUT | time FILE OUT REPEAT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const tessaro_error::TessaroError& error) {
    std::printf("error: %s\n", error.plain_text().c_str());
    return 1;
  }
}
