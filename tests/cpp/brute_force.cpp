/*
 * Builds the full cross product of the variables' domains as one solution, and scans such a
 * solution for its best feasible objective value. The enumeration first collects a name, type and
 * domain per variable, then fills one column at a time. The search leaves the evaluation to the
 * model and compares only the rows marked feasible.
 */
#include "brute_force.hpp"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace brute_force {

using tessaro_core::Model;
using tessaro_core::Vtype;
using tessaro_core::solution::Solution;

Solution every_assignment(const Model& model, std::size_t max_rows) {
  std::vector<std::pair<std::string, Vtype>> columns;
  std::vector<std::vector<double>> domains;
  std::size_t rows = 1;
  {
    auto env = model.environment().read();
    for (const auto& [id, variable] : env->vars()) {
      std::vector<double> domain;
      switch (variable.vtype) {
        // Goes on to the next variable, not just out of the switch, so no column and no factor of
        // `rows` is added.
        case Vtype::InvertedBinary: continue;
        case Vtype::Binary: domain = {0.0, 1.0}; break;
        case Vtype::Spin: domain = {-1.0, 1.0}; break;
        case Vtype::Integer: {
          const auto& lower = variable.bounds.lower;
          const auto& upper = variable.bounds.upper;
          if (!lower.is_bounded() || !upper.is_bounded() || !std::isfinite(lower.value()) || !std::isfinite(upper.value())) {
            throw std::invalid_argument("brute force: integer " + variable.name.str() + " is unbounded");
          }
          // Starts at the first integer not below the lower bound: bounds -1.5 and 1.2 give -1, 0,
          // 1.
          for (double v = std::ceil(lower.value()); v <= upper.value(); v += 1.0) domain.push_back(v);
          break;
        }
        case Vtype::Real: throw std::invalid_argument("brute force: real variable " + variable.name.str());
      }
      // Dividing keeps the product from overflowing: with 4 rows, a domain of 3 and a limit of 10,
      // 4 > 10 / 3 = 3 refuses the 12 rows. The empty domain is tested first, since it would
      // divide by zero.
      if (domain.empty() || rows > max_rows / domain.size()) {
        throw std::invalid_argument("brute force: too many assignments or an empty domain");
      }
      rows *= domain.size();
      columns.emplace_back(variable.name.str(), variable.vtype);
      domains.push_back(std::move(domain));
    }
  }
  Solution solution(model.sense());
  solution.set_counts(std::vector<std::uint64_t>(rows, 1));
  std::size_t stride = rows;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    // With domains of 2, 2 and 3 values the stride goes from 12 to 6, 3 and 1, so row 7 takes the
    // values at indices 1, 0 and 1.
    stride /= domains[k].size();
    std::vector<double> values(rows);
    for (std::size_t row = 0; row < rows; ++row) values[row] = domains[k][(row / stride) % domains[k].size()];
    solution.add_col(columns[k].first, columns[k].second, values);
  }
  return solution;
}

std::optional<double> best_feasible(const Model& model, const Solution& solution) {
  const Solution evaluated = model.evaluate_solution(solution);
  const std::vector<double>& values = *evaluated.obj_values();
  const std::vector<bool>& feasible = *evaluated.feasible();
  std::optional<double> best;
  for (std::size_t row = 0; row < values.size(); ++row) {
    if (!feasible[row]) continue;
    if (!best || (model.sense() == tessaro_types::Sense::Minimize ? values[row] < *best : values[row] > *best)) {
      best = values[row];
    }
  }
  return best;
}

std::optional<double> best_feasible(const Model& model) { return best_feasible(model, every_assignment(model)); }

}  // namespace brute_force
