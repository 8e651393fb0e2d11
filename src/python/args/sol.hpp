#pragma once

#include "python/args/adapter.hpp"
#include "python/sol/sol.hpp"

namespace tessaro_python::args {

// A solution argument: yields a new handle to the solution's cell (no copy, no lock).
using PySolArg = Adapter<sol::PySolution, "_s", "Expected (Py)Solution">;

// A timing argument: a `PyTiming` (or an object of a subclass), its record copied.
using TimingArg = Instance<sol::PyTiming>;

}  // namespace tessaro_python::args
