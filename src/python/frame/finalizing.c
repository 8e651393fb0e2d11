/* The thread state of the thread that finalizes the interpreter, where the interpreter keeps it
   (CPython 3.11 offers no function that reads it): its internal headers are C only. */
#define Py_BUILD_CORE 1
#include <Python.h>
#include <internal/pycore_runtime.h>

#include "python/frame/finalizing.h"

PyThreadState* tessaro_finalizing_thread_state(void) { return _PyRuntimeState_GetFinalizing(&_PyRuntime); }

const uintptr_t* const tessaro_lock_holder_slot = (const uintptr_t*)&_PyRuntime.gilstate.tstate_current;
