// Test-only probe of the MPS reader, driven by the Python interop tests.
//
//   mps_probe describe FILE      reads the MPS file and prints the model
//   mps_probe rewrite FILE LP MPS
//                                reads the MPS file and writes its model as LP and as MPS
//   mps_probe hash FILE          reads the MPS file and prints the model's hash
//   mps_probe random SEED OUT    writes a random model with linear rows and finite bounds below
//                                1e20 to OUT and prints it
//
// Models print as model_lines.hpp describes. A failure prints "error: TEXT" and exits with 1.
#include <cstdio>
#include <string>

#include "hashing/model_hash.hpp"
#include "model_lines.hpp"
#include "random_lp_model.hpp"
#include "translate/mps/translator.hpp"
#include "translate/text_file.hpp"

using namespace probe;
using tessaro_translate::mps::MpsTranslator;

namespace {

int run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "describe" && argc == 3) {
    print_model(MpsTranslator::translate(tessaro_translate::read_text_file(argv[2])));
    return 0;
  }
  if (command == "rewrite" && argc == 5) {
    const Model m = MpsTranslator::translate(tessaro_translate::read_text_file(argv[2]));
    write_lp_and_mps(m, argv[3], argv[4]);
    return 0;
  }
  if (command == "hash" && argc == 3) {
    const Model m = MpsTranslator::translate(tessaro_translate::read_text_file(argv[2]));
    std::printf("%llu\n", static_cast<unsigned long long>(tessaro_hashing::hash_model(m)));
    return 0;
  }
  if (command == "random" && argc == 4) {
    const Model m = lp_testing::random_lp_model(std::stoull(argv[2]), true);
    MpsTranslator::back_translate(m, std::string(argv[3]));
    print_model(m);
    return 0;
  }
  std::fprintf(stderr,
               "usage: mps_probe describe FILE | rewrite FILE LP MPS | hash FILE | random SEED OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) { return guarded(run, argc, argv); }
