// The benchmarks' entry point: Google Benchmark's own, but for the smoke run.
//
// In the smoke run (TESSARO_BENCH_SMOKE=1, as `make test` runs it), every benchmark family that the
// flags select runs at its first size (each family lists its smallest first) with the shortest
// minimum time, and one iteration where it fixes their number, so that a benchmark that faults
// fails the tests; its figures are printed and judged by nobody. Flags on the command line apply
// as in a full run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "smoke.hpp"

namespace {

// `name` as a regular expression that matches it alone.
std::string quoted(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Parses the flags of `arguments` (after the program's name); false when one is not understood.
// The library keeps a pointer to the program's name: `arguments` must outlive the run.
bool initialize(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);
  benchmark::Initialize(&argc, argv.data());
  return !benchmark::ReportUnrecognizedArguments(argc, argv.data());
}

// The first benchmark of each family that the flags select: a filter matching those alone.
std::string first_of_each_family(const std::vector<std::string>& arguments) {
  std::vector<std::string> listing = arguments;  // given again to the library before the run
  listing.push_back("--benchmark_list_tests=true");
  if (!initialize(listing)) std::exit(1);
  std::ostringstream names;
  benchmark::ConsoleReporter lister;
  lister.SetOutputStream(&names);
  lister.SetErrorStream(&names);
  benchmark::RunSpecifiedBenchmarks(&lister);
  std::set<std::string> families;
  std::string filter;
  std::istringstream lines(names.str());
  for (std::string name; std::getline(lines, name);) {
    if (name.empty() || !families.insert(name.substr(0, name.find('/'))).second) continue;
    filter += (filter.empty() ? "^(" : "|") + quoted(name);
  }
  return filter.empty() ? "^$" : filter + ")$";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  if (smoke_run()) {
    const std::string filter = first_of_each_family(arguments);
    arguments.insert(arguments.begin() + 1, "--benchmark_min_time=0");
    arguments.push_back("--benchmark_list_tests=false");
    arguments.push_back("--benchmark_filter=" + filter);
  }
  if (!initialize(arguments)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
