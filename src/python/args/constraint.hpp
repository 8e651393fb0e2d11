#pragma once

#include "python/args/adapter.hpp"
#include "python/constraint/constraint.hpp"

namespace tessaro_python::args {

// A constraint argument: yields a new handle to the constraint's cell.
using PyCArg = Adapter<constraint::PyConstraint, "_c", "Expected (Py)Constraint">;

}  // namespace tessaro_python::args
