// Test-only probe of the MPS reader, driven by the Python interop tests and the MPS benchmark.
//
//   mps_probe describe FILE      reads the MPS file and prints the model
//   mps_probe hash FILE          reads the MPS file and prints the model's hash
//   mps_probe time FILE REPEAT   reads FILE REPEAT times and prints the best seconds: "read S"
//
// Models print as model_lines.hpp describes. A failure prints "error: TEXT" and exits with 1.
#include <algorithm>
#include <cstdio>
#include <string>

#include "hashing/model_hash.hpp"
#include "model_lines.hpp"
#include "translate/mps/translator.hpp"

using namespace probe;
using tessaro_translate::mps::MpsTranslator;

namespace {

int run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "describe" && argc == 3) {
    print_model(MpsTranslator::translate(read_file(argv[2])));
    return 0;
  }
  if (command == "hash" && argc == 3) {
    const Model m = MpsTranslator::translate(read_file(argv[2]));
    std::printf("%llu\n", static_cast<unsigned long long>(tessaro_hashing::hash_model(m)));
    return 0;
  }
  if (command == "time" && argc == 4) {
    const std::string text = read_file(argv[2]);
    double best = 1e300;
    for (int k = 0, repeat = std::stoi(argv[3]); k < repeat; ++k) {
      const auto start = std::chrono::steady_clock::now();
      const Model m = MpsTranslator::translate(text);
      best = std::min(best, seconds_since(start));
    }
    std::printf("read %.6f\n", best);
    return 0;
  }
  std::fprintf(stderr, "usage: mps_probe describe FILE | hash FILE | time FILE REPEAT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) { return guarded(run, argc, argv); }
