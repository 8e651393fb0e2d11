// The module's calls into Python code, and the C++ exceptions of other code that leave them.
//
// Python code that the module calls (a predicate, a pass, a value's `__float__` or `__index__`, an
// iterator's `__next__`, a `__del__` that a drop runs) may call C++ code of another library (ctypes,
// or an extension that lets an exception out) that throws. Such an exception has crossed the
// interpreter's own frames on its way to the module, and they were unwound without cleanup: the
// interpreter lock that the call let go of may not have been taken back, and the interpreter's
// records still name frames that are gone. Nothing can be made of that state, so the process ends
// as it ends without the module, where no handler takes the exception: `std::terminate()` with the
// exception current, which the runtime reports by the exception's type and `what()` (SIGABRT). It
// ends at the call itself, before any frame of the module is unwound, so that no cleanup touches
// an object without the lock and no handler of the module turns the exception into a Python error.
//
// The forced unwind with which the interpreter ends a daemon thread at exit passes as everywhere
// (at_exit.hpp). The module's own exceptions never leave such a call: every call from the
// interpreter back into the module stops them in its trampoline.
#pragma once

#include <cxxabi.h>

#include <exception>

#include "unwind/forced_unwind.hpp"

namespace tessaro_python::frame {

// Returns what `call`, a call into Python code, returns (its error value, with the Python error
// set, when that code failed); ends the process when a C++ exception leaves it. A frame of its own:
// its handlers would make the caller's frame larger, and the caller's own calls less often inlined,
// at a cost greater than that of the call.
template <class Call>
TESSARO_CATCHES_FORCED_UNWIND [[gnu::noinline]] decltype(auto) into_python(Call&& call) {
  try {
    return call();
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
    std::terminate();  // with the exception current: the runtime names it
  }
}

}  // namespace tessaro_python::frame
