/* The interpreter's record of its finalization, for C and C++. */
#ifndef TESSARO_PYTHON_FRAME_FINALIZING_H
#define TESSARO_PYTHON_FRAME_FINALIZING_H

#include <Python.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The thread state with which `Py_FinalizeEx` finalizes the interpreter: null until it starts,
   and kept after it returned (until `Py_Initialize` starts the runtime again), when it names a
   thread state that is freed already and may only be compared. A thread that asks for the
   interpreter lock with any other state while it is set is ended by the interpreter. */
PyThreadState* tessaro_finalizing_thread_state(void);

/* Where the interpreter keeps the thread state that holds its lock (what
   `_PyThreadState_UncheckedGet()` returns), to be read with a relaxed atomic load: a read without
   a call, for the module's entries. */
extern const uintptr_t* const tessaro_lock_holder_slot __attribute__((visibility("hidden")));

#ifdef __cplusplus
}
#endif

#endif
