// Test-only probe of the LP translator, driven by the Python interop tests.
//
//   lp_probe describe FILE            reads the LP file and prints the model
//   lp_probe rewrite FILE LP MPS      reads the LP file and writes its model as LP and as MPS
//   lp_probe random SEED MODE OUT     writes a random model ("any", or "linear": linear rows and
//                                     finite bounds below 1e20) to OUT and prints it
//
// Models print as model_lines.hpp describes. A failure prints "error: TEXT" and exits with 1.
#include <cstdio>
#include <string>

#include "model_lines.hpp"
#include "random_lp_model.hpp"
#include "translate/lp/translator.hpp"
#include "translate/text_file.hpp"

using namespace probe;
using tessaro_translate::lp::LpTranslator;

namespace {

int run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "describe" && argc == 3) {
    print_model(LpTranslator::translate(tessaro_translate::read_text_file(argv[2])));
    return 0;
  }
  if (command == "rewrite" && argc == 5) {
    const Model m = LpTranslator::translate(tessaro_translate::read_text_file(argv[2]));
    write_lp_and_mps(m, argv[3], argv[4]);
    return 0;
  }
  if (command == "random" && argc == 5) {
    const Model m = lp_testing::random_lp_model(std::stoull(argv[2]), std::string(argv[3]) == "linear");
    LpTranslator::back_translate(m, std::string(argv[4]));
    print_model(m);
    return 0;
  }
  std::fprintf(stderr, "usage: lp_probe describe FILE | rewrite FILE LP MPS | random SEED MODE OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) { return guarded(run, argc, argv); }
