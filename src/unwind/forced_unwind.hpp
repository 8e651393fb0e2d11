// The forced unwind (`abi::__forced_unwind`) with which the system ends a thread (`pthread_exit`,
// as the interpreter does at exit): what the frames that catch it need.
#pragma once

#include <cxxabi.h>

// The forced unwind carries no exception object: the sanitizers' check of a handler's reference
// would take it for a null one. For every function with a handler that catches it, by its type or
// with the `catch (...)` of the door's frames (into_python.hpp).
#define TESSARO_CATCHES_FORCED_UNWIND __attribute__((no_sanitize("null")))
