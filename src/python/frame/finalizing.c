/* Records of the interpreter that CPython 3.11 offers no function to read without a call, where
   its internal headers (C only) place them. */
#define Py_BUILD_CORE 1
#include <Python.h>
#include <internal/pycore_runtime.h>

#include "python/frame/finalizing.h"

const TessaroRuntimeSlots tessaro_runtime_slots = {
    (const uintptr_t*)&_PyRuntime.gilstate.tstate_current,
    (const uintptr_t*)&_PyRuntime._finalizing,
};

const uintptr_t* const tessaro_lock_holder_slot = (const uintptr_t*)&_PyRuntime.gilstate.tstate_current;

const ptrdiff_t tessaro_core_initialized_offset =
    (ptrdiff_t)offsetof(_PyRuntimeState, core_initialized) - (ptrdiff_t)offsetof(_PyRuntimeState, _finalizing);
const ptrdiff_t tessaro_initialized_offset =
    (ptrdiff_t)offsetof(_PyRuntimeState, initialized) - (ptrdiff_t)offsetof(_PyRuntimeState, _finalizing);
