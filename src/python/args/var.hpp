#pragma once

#include "python/args/adapter.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::args {

// A variable argument: yields the variable handle (a new reference to its environment, its id).
// A handle whose variable was removed is yielded too; the operation that uses it checks.
using PyVarArg = Adapter<variable::PyVariable, "_v", "Expected (Py)Variable">;

}  // namespace tessaro_python::args
