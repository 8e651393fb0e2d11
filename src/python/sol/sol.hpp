// The classes of solutions and timings.
//
// A `PySolution` holds one shared cell around a library `Solution` and nothing else; every member
// that hands a solution to Python moves the finished library value into a new cell of a new object
// (`SolutionCell(std::move(solution))` as a member's result), so the data is never copied. Two
// objects may share a cell (one rebuilt from the other's capsule); a change through one is seen
// through the other.
//
// `PyTimer` holds the `Timer` of `PyTimer.start()` and never changes; `PyTiming` holds a `Timing`
// by value, shared with nothing.
#pragma once

#include <type_traits>

#include "core/solution/solution.hpp"
#include "core/solution/timing.hpp"
#include "python/frame/object.hpp"
#include "python/frame/shared.hpp"
#include "python/frame/to_python.hpp"

namespace tessaro_python::sol {

using tessaro_core::solution::Solution;
using SolutionCell = frame::Shared<Solution>;

inline constexpr frame::ClassFlags kGuardedFirstUse{.guarded = true, .built = frame::BuildTime::FirstUse};

struct PySolution : frame::ClassDef<PySolution, "PySolution", frame::kGuarded> {
  using Constructor = frame::Def<
      "PySolution(samples, counts, raw_energies, obj_values, feasible, constraints, variables_bounds, timing, sense, "
      "env, vtypes, tol)">;
  using Content = SolutionCell;
};
struct PyTimer : frame::ClassDef<PyTimer, "PyTimer", frame::kGuarded> {
  using Content = tessaro_core::solution::Timer;
  static constexpr bool read_only = true;
};
struct PyResultView : frame::ClassDef<PyResultView, "PyResultView", kGuardedFirstUse> {};
struct PyResultIterator : frame::ClassDef<PyResultIterator, "PyResultIterator", kGuardedFirstUse> {};
struct PySamplesIterator : frame::ClassDef<PySamplesIterator, "PySamplesIterator", kGuardedFirstUse> {};
struct PySampleView : frame::ClassDef<PySampleView, "PySampleView", kGuardedFirstUse> {};
struct PySampleIterator : frame::ClassDef<PySampleIterator, "PySampleIterator", kGuardedFirstUse> {};
struct PyTiming : frame::ClassDef<PyTiming, "PyTiming", kGuardedFirstUse> {
  using Content = tessaro_core::solution::Timing;
};

}  // namespace tessaro_python::sol

namespace tessaro_python::frame {
template <>
struct ClassOf<sol::SolutionCell> : std::type_identity<sol::PySolution> {};
template <>
struct ClassOf<tessaro_core::solution::Timer> : std::type_identity<sol::PyTimer> {};
template <>
struct ClassOf<tessaro_core::solution::Timing> : std::type_identity<sol::PyTiming> {};
}  // namespace tessaro_python::frame
