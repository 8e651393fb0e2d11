#pragma once

#include "python/args/adapter.hpp"
#include "python/environment/environment.hpp"

namespace tessaro_python::args {

// An environment argument: yields a new reference to the environment handle.
using PyEnvArg = Adapter<environment::PyEnvironment, "_env", "Expected (Py)Environment">;

}  // namespace tessaro_python::args
