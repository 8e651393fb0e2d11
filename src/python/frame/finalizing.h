/* The interpreter's record of its finalization, for C and C++. */
#ifndef TESSARO_PYTHON_FRAME_FINALIZING_H
#define TESSARO_PYTHON_FRAME_FINALIZING_H

#include <Python.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Where the interpreter keeps two of its records, by the layout of the headers the module was
   built with, each to be read with a relaxed atomic load. CPython promises no internal layout
   across patch releases: the module checks both places as it is imported (at_exit.hpp).
   - `lock_holder`: the thread state that holds the interpreter lock (what
     `_PyThreadState_UncheckedGet()` returns);
   - `finalizing`: the thread state with which `Py_FinalizeEx` finalizes the interpreter: null until
     it starts, and kept after it returned (until `Py_Initialize` starts the runtime again), when it
     names a thread state that is freed already and may only be compared. A thread that asks for
     the interpreter lock with any other state while it is set is ended by the interpreter. */
typedef struct {
  const uintptr_t* lock_holder;
  const uintptr_t* finalizing;
} TessaroRuntimeSlots;

extern const TessaroRuntimeSlots tessaro_runtime_slots __attribute__((visibility("hidden")));

/* Where two more records of the interpreter lie from the `finalizing` slot, in bytes, by the same
   layout: `core_initialized` and `initialized` (each an int, both 1 once `Py_Initialize` has
   initialized the interpreter, which it has when the module is imported). The check at import
   reads them beside the slot, so that a layout that moved the slot onto a zero word of another
   record does not pass for "not finalizing". */
extern const ptrdiff_t tessaro_core_initialized_offset __attribute__((visibility("hidden")));
extern const ptrdiff_t tessaro_initialized_offset __attribute__((visibility("hidden")));

/* `tessaro_runtime_slots.lock_holder` as a constant of its own: a read without a second load, for
   the module's entries. */
extern const uintptr_t* const tessaro_lock_holder_slot __attribute__((visibility("hidden")));

#ifdef __cplusplus
}
#endif

#endif
