// The classes of solutions and timings. Declared here with their settings; they get their content
// and members when solutions come to Python.
#pragma once

#include "python/frame/object.hpp"

namespace tessaro_python::sol {

inline constexpr frame::ClassFlags kGuardedFirstUse{.guarded = true, .built = frame::BuildTime::FirstUse};

struct PySolution : frame::ClassDef<PySolution, "PySolution", frame::kGuarded> {
  using Constructor = frame::Def<
      "PySolution(samples, counts, raw_energies, obj_values, feasible, constraints, variables_bounds, timing, sense, "
      "env, vtypes, tol)">;
};
struct PyTimer : frame::ClassDef<PyTimer, "PyTimer", frame::kGuarded> {};
struct PyResultView : frame::ClassDef<PyResultView, "PyResultView", kGuardedFirstUse> {};
struct PyResultIterator : frame::ClassDef<PyResultIterator, "PyResultIterator", kGuardedFirstUse> {};
struct PySamplesIterator : frame::ClassDef<PySamplesIterator, "PySamplesIterator", kGuardedFirstUse> {};
struct PySampleView : frame::ClassDef<PySampleView, "PySampleView", kGuardedFirstUse> {};
struct PySampleIterator : frame::ClassDef<PySampleIterator, "PySampleIterator", kGuardedFirstUse> {};
struct PyTiming : frame::ClassDef<PyTiming, "PyTiming", kGuardedFirstUse> {};

}  // namespace tessaro_python::sol
