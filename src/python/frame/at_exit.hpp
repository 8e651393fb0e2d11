// What happens to the module's threads when the interpreter exits, and why.
//
// CPython 3.11 ends a program (`Py_FinalizeEx`, after the main module returns or raises SystemExit)
// in this order:
//
//  1. `threading._shutdown()` joins every thread that is not a daemon.
//  2. Pending calls are made (`Py_AddPendingCall`).
//  3. The `atexit` callbacks run, the last registered first. Daemon threads, and any thread a
//     callback starts, still run meanwhile: they take the interpreter lock in turn as always.
//  4. The interpreter is marked as finalizing. From here on, a thread other than this one that asks
//     for the interpreter lock (`PyEval_RestoreThread` after a blocking call, `PyGILState_Ensure`,
//     or the evaluation loop taking the lock back after the switch interval) never gets it: the
//     interpreter ends the thread there with `pthread_exit`, which unwinds the thread's stack with
//     a forced unwind (`abi::__forced_unwind`) and runs the cleanups of its C++ frames, without
//     the lock.
//  5. The thread states of the other threads are freed. Their Python frames are not cleared: every
//     object such a thread's frames reference stays alive for the rest of the process.
//  6. `sys.stdout` and `sys.stderr` are flushed, signal handling is switched off, a last
//     collection runs finalizers, the modules are torn down, and the process calls `exit()`, which
//     runs the C and C++ exit handlers and ends every thread still there.
//
// Up to step 4 nothing is special: a thread inside the module runs as at any other time, and every
// reference the module drops is dropped, with its `__del__`, `close` or flush, whatever has run
// `atexit`. Step 4 is the only moment a thread dies in the middle of the module, and only a thread
// that asked for the interpreter lock, so from inside Python code the module called (a pass, a
// predicate, a `__del__`, a file's `write`) or from a blocking call it made with the lock let go.
//
// The forced unwind passes the module's frames as any exception does: the trampolines and every
// `catch (...)` rethrow it, so it reaches the thread's start and the thread ends. The cleanups it
// runs touch no object (`ended_at_exit`, py_ref.hpp): the thread holds no lock, and the finalizing
// thread owns every object now.
//
// A frame that may not throw cannot let it pass: the runtime ends the process ("terminate called
// without an active exception", SIGABRT) when an unwind meets it. Such frames run Python code
// where references are dropped (destructors, the collector's slots, the release of an object's
// content: every final drop may run `__del__`), and wherever they make a Python object that the
// collector tracks, since making one may run a collection and the finalizers of the garbage it
// finds (the error helpers do). There the thread that the interpreter ends is parked instead: the
// frames that run Python code by design catch the unwind (`parking`), and for every other one the
// module's terminate handler, which the unwind calls where it meets the frame, parks a thread that
// the interpreter is ending. A parked thread blocks every signal and waits for ever, making no
// call into the interpreter and never returning (a handler that never completes never reaches the
// runtime's "exception not rethrown" check). It holds no interpreter lock; the frames below the
// parking frame were unwound (their cleanups ran), the frames above it keep what they held;
// `exit()` ends it with the process. CPython 3.14 parks such threads itself.
//
// What a parked thread keeps, and why exit cannot hang on it: the module takes none of its locks
// around Python code or a final drop (a shared object's lock is let go before, a one-time build
// resets its cell as the unwind passes it, the queue of references dropped without the interpreter
// lock is emptied under its mutex and dropped after), so a parking frame has no such lock above
// it. An object the parked thread was using stays alive (step 5): no teardown or collection of the
// finalizing thread releases it; a member call that finds the object borrowed raises, it does not
// wait. An embedder that finalizes the interpreter and goes on living keeps one parked thread (its
// stack, the objects its frames hold) for each thread ended inside such a frame, as with CPython
// 3.14.
//
// A process made by `os.fork()` holds only the forking thread; nothing here waits for another.
#pragma once

#include <cxxabi.h>

namespace tessaro_python::frame {

// Parks this thread for the rest of the process: every signal blocked, no return, no call into
// the interpreter.
[[noreturn]] void park_ended_thread() noexcept;

// Installs the terminate handler that parks a thread the interpreter is ending where its unwind
// meets a frame that may not throw (see above), and hands every other call to the handler
// installed before. Called as the module is imported.
void install_exit_parking() noexcept;

// The forced unwind carries no exception object: the sanitizers' check of a handler's reference
// would take it for a null one. For the frames that catch it.
#define TESSARO_CATCHES_FORCED_UNWIND __attribute__((no_sanitize("null")))

// Runs `work`, which may run Python code, in a frame that may not throw: the thread that the
// interpreter ends inside it is parked here.
template <class Work>
TESSARO_CATCHES_FORCED_UNWIND inline void parking(Work&& work) noexcept {
  try {
    work();
  } catch (const abi::__forced_unwind&) {
    park_ended_thread();
  }
}

}  // namespace tessaro_python::frame
