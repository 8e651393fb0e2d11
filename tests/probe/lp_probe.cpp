// Test-only probe of the LP translator, driven by the Python interop tests and the LP benchmark.
//
//   lp_probe describe FILE            reads the LP file and prints the model
//   lp_probe random SEED MODE OUT     writes a random model ("any", or "linear": linear rows and
//                                     finite bounds below 1e20) to OUT and prints it
//   lp_probe time FILE OUT REPEAT     reads FILE and writes the model to OUT, REPEAT times each,
//                                     and prints the best seconds: "read S write S"
//
// Models print as model_lines.hpp describes. A failure prints "error: TEXT" and exits with 1.
#include <algorithm>
#include <cstdio>
#include <string>

#include "model_lines.hpp"
#include "random_lp_model.hpp"
#include "translate/lp/translator.hpp"

using namespace probe;
using tessaro_translate::lp::LpTranslator;

namespace {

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

int main(int argc, char** argv) { return guarded(run, argc, argv); }
