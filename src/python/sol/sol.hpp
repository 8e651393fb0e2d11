// The classes of solutions and timings.
//
// A `PySolution` holds one shared cell around a library `Solution` and nothing else; every member
// that hands a solution to Python moves the finished library value into a new cell of a new object
// (`SolutionCell(std::move(solution))` as a member's result), so the data is never copied. Two
// objects may share a cell (one rebuilt from the other's capsule); a change through one is seen
// through the other.
//
// The views of a solution hold its cell and a sample index, the iterators its cell and a position
// (a `PySampleIterator` also the index of its sample); none holds a copy of any value, and every
// access reads the solution as it is then, under its read lock.
//
// `PyTimer` holds the `Timer` of `PyTimer.start()` and never changes; `PyTiming` holds a `Timing`
// by value, shared with nothing.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/solution/solution.hpp"
#include "core/solution/timing.hpp"
#include "python/frame/object.hpp"
#include "python/frame/shared.hpp"
#include "python/frame/to_python.hpp"

namespace tessaro_python::sol {

using tessaro_core::solution::Solution;
using SolutionCell = frame::Shared<Solution>;

// One sample of a solution, by its index: the content of `PyResultView` and of `PySampleView`.
struct ResultAt {
  SolutionCell cell;
  std::uint64_t index;
};
struct SampleAt {
  SolutionCell cell;
  std::uint64_t index;
};
// A walk over the samples of a solution: the position of the next one.
struct ResultCursor {
  SolutionCell cell;
  std::uint64_t position = 0;
};
struct SamplesCursor {
  SolutionCell cell;
  std::uint64_t position = 0;
};
// A walk over the values of one sample.
struct SampleCursor {
  SolutionCell cell;
  std::uint64_t index;
  std::uint64_t position = 0;
};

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
struct PyResultView : frame::ClassDef<PyResultView, "PyResultView", kGuardedFirstUse> {
  using Content = ResultAt;
  static constexpr bool read_only = true;
};
struct PyResultIterator : frame::ClassDef<PyResultIterator, "PyResultIterator", kGuardedFirstUse> {
  using Content = ResultCursor;
};
struct PySamplesIterator : frame::ClassDef<PySamplesIterator, "PySamplesIterator", kGuardedFirstUse> {
  using Content = SamplesCursor;
};
struct PySampleView : frame::ClassDef<PySampleView, "PySampleView", kGuardedFirstUse> {
  using Content = SampleAt;
  static constexpr bool read_only = true;
};
struct PySampleIterator : frame::ClassDef<PySampleIterator, "PySampleIterator", kGuardedFirstUse> {
  using Content = SampleCursor;
};
struct PyTiming : frame::ClassDef<PyTiming, "PyTiming", kGuardedFirstUse> {
  using Content = tessaro_core::solution::Timing;
};

}  // namespace tessaro_python::sol
