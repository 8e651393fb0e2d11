#pragma once

#include "python/args/adapter.hpp"
#include "python/bounds/bounds.hpp"

namespace tessaro_python::args {

// A bounds argument: yields a new reference to the shared bounds.
using PyBoundsArg = Adapter<bounds::PyBounds, "_b", "Expected (Py)Bounds">;

}  // namespace tessaro_python::args
