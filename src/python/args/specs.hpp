#pragma once

#include "python/args/adapter.hpp"
#include "python/specs/specs.hpp"

namespace tessaro_python::args {

// A specification argument: yields a copy of the specification.
using PyModelSpecsArg = Adapter<specs::PyModelSpecs, "_sp", "Expected (Py)ModelSpecs">;

}  // namespace tessaro_python::args
