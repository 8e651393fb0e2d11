// The classes of solutions and timings. Declared here with their settings; they get their content
// and members when solutions come to Python.
#pragma once

#include "python/frame/object.hpp"

namespace tessaro_python::sol {

inline constexpr frame::ClassFlags kGuarded{.guarded = true};
inline constexpr frame::ClassFlags kGuardedFirstUse{.guarded = true, .built = frame::BuildTime::FirstUse};

struct PySolution : frame::ClassDef<PySolution, "PySolution"> {
  using Constructor = frame::Def<
      "PySolution(samples, counts, raw_energies, obj_values, feasible, constraints, variables_bounds, timing, sense, "
      "env, vtypes, tol)">;
  static constexpr frame::ClassFlags flags = kGuarded;
};
struct PyTimer : frame::ClassDef<PyTimer, "PyTimer"> {
  static constexpr frame::ClassFlags flags = kGuarded;
};
struct PyResultView : frame::ClassDef<PyResultView, "PyResultView"> {
  static constexpr frame::ClassFlags flags = kGuardedFirstUse;
};
struct PyResultIterator : frame::ClassDef<PyResultIterator, "PyResultIterator"> {
  static constexpr frame::ClassFlags flags = kGuardedFirstUse;
};
struct PySamplesIterator : frame::ClassDef<PySamplesIterator, "PySamplesIterator"> {
  static constexpr frame::ClassFlags flags = kGuardedFirstUse;
};
struct PySampleView : frame::ClassDef<PySampleView, "PySampleView"> {
  static constexpr frame::ClassFlags flags = kGuardedFirstUse;
};
struct PySampleIterator : frame::ClassDef<PySampleIterator, "PySampleIterator"> {
  static constexpr frame::ClassFlags flags = kGuardedFirstUse;
};
struct PyTiming : frame::ClassDef<PyTiming, "PyTiming"> {
  static constexpr frame::ClassFlags flags = kGuardedFirstUse;
};

}  // namespace tessaro_python::sol
