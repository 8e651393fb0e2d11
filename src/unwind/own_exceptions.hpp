// The exceptions that the system throws: the only ones its handlers take.
//
// A library error (`tessaro_error::TessaroError`), a fault (`tessaro_error::Fault`), an exception
// result of a work (`ExceptionResult`: the Python layer's exceptions on their way to the
// interpreter, the panic guard's `InternalPanic`), `std::bad_alloc` and `std::length_error` (a
// container that asked for more than it can hold); besides them only the forced unwind
// (`abi::__forced_unwind`) that ends a thread passes the system's frames, and every handler says
// what it does with it.
//
// Any other exception is another library's, thrown in Python code that the system ran (a
// predicate, a pass, a `__del__`, the collector's finalizers inside an allocation): no handler of
// the system takes it, so the runtime finds none on the stack and ends the process at the throw
// before any frame is unwound, as it does without the system (the runtime's two lines, SIGABRT).
// No cleanup of the system's frames runs then, without the interpreter lock that the Python code
// may have let go of. A frame that may not throw is a handler to that search, so a frame of the
// system that may not throw runs Python code only where no frame of the system lies between it
// and the interpreter's call. A `catch (...)` anywhere would take such an exception: a test
// (tests/python/test_own_handlers.py) refuses every one but those it lists with their reason.
//
// What no type tells: a `std::bad_alloc` or `std::length_error` of another library is taken for
// the system's own (a MemoryError, or a fault) and the system's frames between its throw and the
// handler are unwound, unless it leaves a call of the Python layer's door (into_python.hpp).
#pragma once

#include <new>
#include <stdexcept>

#include "error/error.hpp"
#include "error/fault.hpp"
#include "unwind/panic.hpp"

// Handlers of the system's own exceptions, one for each type, each running the statements given.
// After a `try` block, beside the handler of the forced unwind:
//
//   } catch (const abi::__forced_unwind&) {
//     throw;
//   } TESSARO_CATCH_OWN(raise_escaped_exception(); return nullptr;)
#define TESSARO_CATCH_OWN(...)                      \
  catch (const ::tessaro_error::TessaroError&) {    \
    __VA_ARGS__                                     \
  }                                                 \
  catch (const ::tessaro_error::Fault&) {           \
    __VA_ARGS__                                     \
  }                                                 \
  catch (const ::tessaro_unwind::ExceptionResult&) { \
    __VA_ARGS__                                     \
  }                                                 \
  catch (const ::std::bad_alloc&) {                 \
    __VA_ARGS__                                     \
  }                                                 \
  catch (const ::std::length_error&) {              \
    __VA_ARGS__                                     \
  }
