/* The interpreter's record of its finalization, for C and C++. */
#ifndef TESSARO_PYTHON_FRAME_FINALIZING_H
#define TESSARO_PYTHON_FRAME_FINALIZING_H

#include <Python.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The thread state with which `Py_FinalizeEx` finalizes the interpreter: null until it starts,
   and kept after it returned (until `Py_Initialize` starts the runtime again), when it names a
   thread state that is freed already and may only be compared. A thread that asks for the
   interpreter lock with any other state while it is set is ended by the interpreter. */
PyThreadState* tessaro_finalizing_thread_state(void);

#ifdef __cplusplus
}
#endif

#endif
