// Reading a solution: copies of its values, made under its read lock. Arrays are new on every
// read (numpy::locked_copy: no NumPy call under the lock); the other results are made into
// Python objects after the lock is released.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "python/classes.hpp"
#include "python/frame/bind.hpp"
#include "python/numpy/numpy.hpp"
#include "python/sol/sol.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::sol {
namespace {

using frame::PyRef;
using tessaro_core::solution::Timing;

template <class List>
const std::vector<double>* present(const List& list) {
  return list ? &*list : nullptr;
}

PyRef obj_values(const SolutionCell& cell) {
  return numpy::locked_copy<double>(cell, [](const Solution& s) { return present(s.obj_values()); });
}

PyRef raw_energies(const SolutionCell& cell) {
  return numpy::locked_copy<double>(cell, [](const Solution& s) { return present(s.raw_energies()); });
}

PyRef counts(const SolutionCell& cell) {
  return numpy::locked_copy<std::uint64_t>(cell, [](const Solution& s) { return &s.counts(); });
}

std::optional<Timing> runtime(const SolutionCell& cell) { return cell.read()->timing(); }
tessaro_types::Sense sense(const SolutionCell& cell) { return cell.read()->sense(); }
std::vector<std::string> variable_names(const SolutionCell& cell) { return cell.read()->variable_names(); }
// Views: a new handle to the cell, no lock.
ResultCursor results(const SolutionCell& cell) { return ResultCursor{cell}; }
SamplesCursor samples(const SolutionCell& cell) { return SamplesCursor{cell}; }

// The position of the first sample that `best()` gives, or None when it gives none.
std::optional<std::uint64_t> best_sample_idx(const SolutionCell& cell) {
  const auto solution = cell.read();
  const auto best = solution->best();
  if (!best || best->empty()) return std::nullopt;
  return best->front().row();
}

const frame::Block<PySolution,
                   frame::Getter<"obj_values", &obj_values>,
                   frame::Getter<"raw_energies", &raw_energies>,
                   frame::Getter<"counts", &counts>,
                   frame::Getter<"runtime", &runtime>,
                   frame::Getter<"sense", &sense>,
                   frame::Getter<"results", &results>,
                   frame::Getter<"samples", &samples>,
                   frame::Getter<"variable_names", &variable_names>,
                   frame::Getter<"best_sample_idx", &best_sample_idx>>
    access_block;

}  // namespace
}  // namespace tessaro_python::sol
