// A brute-force reference for small models: every assignment of the variables, evaluated by the
// model itself, and the best feasible objective value among them.
#pragma once

#include <cstddef>
#include <optional>

#include "core/model.hpp"
#include "core/solution/solution.hpp"

namespace brute_force {

// Every assignment of the environment's variables as the rows of one solution, one column per
// variable in environment order (the first variable changes slowest), each row counted once:
// binary 0 and 1, spin -1 and +1, integers over their bounds. Inverted binaries have no column
// (their value is 1 minus the partner's). Throws std::invalid_argument for a real variable, an
// integer without finite bounds, or more than `max_rows` assignments.
tessaro_core::solution::Solution every_assignment(const tessaro_core::Model& model,
                                                 std::size_t max_rows = std::size_t{1} << 20);

// The best objective value (by the model's sense) of the feasible rows of `solution`, evaluated
// by `model`; none when no row is feasible.
std::optional<double> best_feasible(const tessaro_core::Model& model,
                                    const tessaro_core::solution::Solution& solution);

// The best feasible value over every assignment of the model.
std::optional<double> best_feasible(const tessaro_core::Model& model);

}  // namespace brute_force
