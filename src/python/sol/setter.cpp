// Replacing a solution's objective values, raw energies, timing and sense. The value is converted
// first (a wrong kind names the setter's argument), the object is borrowed exclusively second, and
// the new value is made in full before the write lock is taken, so that a failing setter changes
// nothing. The lists are taken at any length (the statistics read the rows they have in common).
#include <optional>
#include <utility>
#include <vector>

#include "python/args/sol.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/numpy/numpy.hpp"
#include "python/sol/sol.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::sol {
namespace {

using Values = frame::OrNone<numpy::F64Array1>;
using tessaro_core::solution::Timing;

// The array's elements as a new list (nothing for None); TypeError "The given array is not
// contiguous" for an array with gaps.
std::optional<std::vector<double>> copied(const Values::Payload& values) {
  if (!values) return std::nullopt;
  std::vector<double> list;
  if (!values->view().copy_contiguous(list)) errors::throw_pending();
  return list;
}

void set_obj_values(SolutionCell& cell, Values::Payload values) {
  std::optional<std::vector<double>> list = copied(values);
  cell.write()->replace_obj_values(std::move(list));
}

void set_raw_energies(SolutionCell& cell, Values::Payload values) {
  std::optional<std::vector<double>> list = copied(values);
  cell.write()->replace_raw_energies(std::move(list));
}

void set_runtime(SolutionCell& cell, Timing timing) { cell.write()->set_timing(std::move(timing)); }

// The sense alone: objective values, feasibility and results stay as they are.
void set_sense(SolutionCell& cell, tessaro_types::Sense sense) { cell.write()->set_sense(sense); }

const frame::Block<PySolution,
                   frame::Setter<"obj_values", &set_obj_values, Values, "values">,
                   frame::Setter<"raw_energies", &set_raw_energies, Values, "values">,
                   frame::Setter<"runtime", &set_runtime, args::TimingArg, "timing">,
                   frame::Setter<"sense", &set_sense, args::Instance<types::PySense>>>
    setter_block;

}  // namespace
}  // namespace tessaro_python::sol
