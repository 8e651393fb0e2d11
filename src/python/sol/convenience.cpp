// Summaries of a solution: its best samples, means of its objective values or raw energies, its
// conditional value at risk, its share of feasible samples and its most violated constraint; and
// the solution with its repeated samples folded. The arithmetic is the library's; each summary
// holds the solution's read lock from before the library call until its result is taken over.
#include <optional>
#include <string>
#include <vector>

#include "python/args/elementary.hpp"
#include "python/classes.hpp"
#include "python/frame/bind.hpp"
#include "python/sol/sol.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::sol {
namespace {

using tessaro_types::ValueSource;
using SourceArg = args::Instance<types::PyValueSource>;

// The views of the feasible samples with the best objective value, in sample order, each on this
// solution; None without objective values, flags or a feasible sample.
std::optional<std::vector<ResultAt>> best(const SolutionCell& cell) {
  const auto solution = cell.read();
  const auto rows = solution->best();
  if (!rows) return std::nullopt;
  std::vector<ResultAt> views;
  views.reserve(rows->size());
  for (const auto& row : *rows) views.push_back(ResultAt{cell, row.row()});
  return views;
}

double cvar(const SolutionCell& cell, double alpha, ValueSource source) { return cell.read()->cvar(alpha, source); }

double temperature_weighted(const SolutionCell& cell, double beta, ValueSource source) {
  return cell.read()->temperature_weighted(beta, source);
}

double expectation_value(const SolutionCell& cell, ValueSource source) {
  return cell.read()->expectation_value(source);
}

double feasibility_ratio(const SolutionCell& cell) { return cell.read()->feasibility_ratio(); }

std::optional<std::string> highest_constraint_violation(const SolutionCell& cell) {
  return cell.read()->highest_constraint_violations();
}

// A new solution: a copy made under the read lock, folded after the lock is released. The
// solution it was called on keeps its repeated samples.
SolutionCell aggregate(const SolutionCell& cell) {
  return SolutionCell::produce([&] {
    Solution copy = [&] {
      const auto solution = cell.read();
      solution->check_rows();
      return Solution(*solution);
    }();
    copy.aggregate();
    return copy;
  });
}

const frame::Block<PySolution,
                   frame::Method<"best($self)", &best>,
                   frame::Method<"cvar($self, alpha, value_toggle)", &cvar, args::F64, SourceArg>,
                   frame::Method<"temperature_weighted($self, beta, value_toggle)", &temperature_weighted, args::F64,
                                 SourceArg>,
                   frame::Method<"expectation_value($self, value_toggle)", &expectation_value, SourceArg>,
                   frame::Method<"feasibility_ratio($self)", &feasibility_ratio>,
                   frame::Method<"highest_constraint_violation($self)", &highest_constraint_violation>,
                   frame::Method<"aggregate($self)", &aggregate>>
    convenience_block;

}  // namespace
}  // namespace tessaro_python::sol
