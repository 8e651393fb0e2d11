// What happens to the module's threads when the interpreter exits, and why.
//
// CPython 3.11 ends a program (`Py_FinalizeEx`, after the main module returns or raises SystemExit)
// in this order:
//
//  1. `threading._shutdown()` joins every thread that is not a daemon.
//  2. Pending calls are made (`Py_AddPendingCall`).
//  3. The `atexit` callbacks run, the last registered first. Daemon threads, and any thread a
//     callback starts, still run meanwhile: they take the interpreter lock in turn as always.
//  4. The interpreter is marked as finalizing, with the thread state of the thread that finalizes.
//     From here on, a thread that asks for the interpreter lock with any other thread state
//     (`PyEval_RestoreThread` after a blocking call, `PyGILState_Ensure`, or the evaluation loop
//     taking the lock back after the switch interval) never gets it: the interpreter ends the
//     thread there with `pthread_exit`, which unwinds the thread's stack with a forced unwind
//     (`abi::__forced_unwind`) and runs the cleanups of its C++ frames, without the lock. The mark
//     stays after `Py_FinalizeEx` returns: a daemon thread that wakes up then is ended the same way.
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
// The forced unwind passes the module's frames as any exception does: the trampolines do not take it,
// and every other handler that takes it rethrows it, so it reaches the thread's start and the thread
// ends. The cleanups it runs touch no object (`ended_at_exit`, py_ref.hpp): the thread holds no
// lock, and the finalizing thread owns every object now.
//
// A frame that may not throw cannot let it pass: the runtime ends the process ("terminate called
// without an active exception", SIGABRT) when an unwind meets it, and so it does when the unwind
// meets a handler while the thread is handling another exception (a C++ exception is being handled
// where the module turns it into a Python error, and making that error's object may run Python
// code). Such frames run Python code where references are dropped (destructors, the collector's
// slots, the release of an object's content: every final drop may run `__del__`), and wherever they
// make a Python object that the collector tracks, since making one may run a collection and the
// finalizers of the garbage it finds (an error made while a C++ exception is handled). There the
// thread that the interpreter ends is parked instead: the frames that run Python code by design
// catch the unwind (`parking`), and for every other one the module's terminate handler, which the
// runtime calls where the unwind meets the frame, parks it. A parked thread blocks every signal and
// waits for ever, making no call into the interpreter and never returning (a handler that never
// completes never reaches the runtime's "exception not rethrown" check). It holds no interpreter
// lock; the frames below the parking frame were unwound (their cleanups ran), the frames above it
// keep what they held; `exit()` ends it with the process. CPython 3.14 parks such threads itself.
//
// Which threads are parked, and why no other is. The terminate handler is the process's: it is
// called for every `std::terminate` of every thread, most of them none of the module's business
// (another library's exit handler or static destructor, a `std::thread` left joinable, a thread of
// another library that fails, the module's own bugs). It parks a thread only when all of these
// hold, and hands every other call to the handler installed before it, so that the process ends as
// it would without the module (the runtime's message, SIGABRT):
//  - the thread is inside the module: a call into the module on this thread has not returned. Each
//    call that the interpreter (or another extension) makes into the module goes through a
//    trampoline (a method, a slot, a deallocation, the collector's clear, a capsule's destructor,
//    the import), which counts it in this thread's mark for its length (`InModule`), and so does
//    each entry that notes its thread state (`Entry`: every frame that runs Python code by design,
//    `parking`, and every attachment the module makes itself with `PyGILState_Ensure`). The forced
//    unwind's cleanups lower the count as they leave such a call, so a count above zero where it
//    met a frame that may not throw means that a call of the module is on the stack above that
//    frame. A thread that is not in the module (the main thread during `exit()`, which runs the
//    static destructors, the module's included, called by the C library; an embedder's threads
//    after `Py_FinalizeEx`) is not inside;
//  - the interpreter's own test of step 4 holds for the thread state the thread entered with: the
//    interpreter is finalizing (or finalized), and the state is not the finalizing thread's. An
//    entry notes that state; inside a call from the interpreter it is the one the interpreter keeps
//    for the thread (`PyGILState_GetThisThreadState`), the state such a call holds the lock with:
//    the module runs in the main interpreter only, where the first state a thread is given is kept
//    as its own (null once the interpreter has deleted that record, at the end of `Py_FinalizeEx`,
//    after which the finalizing thread runs nothing of the module's). The finalizing thread, whose
//    state that is, is never ended by the interpreter, whatever it calls with or without the lock;
//  - no C++ exception is the cause: none is current, or the one current is one that the module
//    was handling when it ran Python code (`Handling`: where it turns a C++ exception into a Python
//    error and raises that, and where it reports an exception that a release raised), which the
//    unwind met. A C++ exception that no handler took is current when the runtime calls the
//    handler, and it is no exception that the module was handling then;
//  - an unwind called the terminate where it met a frame that may not throw, with the thread inside
//    the module as above. The runtime calls it there from the personality routine
//    (`__gxx_personality_v0`), which the unwinder called (`_Unwind_ForcedUnwind` before the unwind
//    ran any cleanup; `_Unwind_Resume` or `_Unwind_Resume_or_Rethrow` after one, the usual case,
//    since the module's frames have cleanups), or, with g++ before 14, from the landing pad of a frame of
//    the module's that may not throw and holds a handler: the handler reads the caller of
//    std::terminate. A bare `std::terminate()` has neither between it and its caller: other code's
//    (a library called from a pass, a predicate or a `__del__`) goes to the handler before,
//    whatever thread and frames it is in, and so it does with the same count, thread state and no
//    exception as the unwind's: only the caller tells them. A call of the module that the unwind has
//    left (a trampoline that it passed on its way to another library's frame that may not throw) no
//    longer counts.
// The frames that catch the unwind apply the same test (`park_or_pass_forced_unwind`), without the
// last item: another forced unwind (a `pthread_exit` or a cancellation of the program's own) goes
// on, and ends the process where it meets the frame, as without the parking.
//
// What no available fact separates: a forced unwind of the interpreter's that meets another
// library's frame that may not throw between the module's entry and the Python code that asked
// for the lock (a ctypes callback inside a pass) looks like the one that meets the module's own
// frame, and is parked: the thread is one the interpreter ends anyway, and nothing else waits for
// it. One more, of embedders only: a thread that finalizes the interpreter with another thread
// state than the one the interpreter keeps for it (a second state made and swapped in on that
// thread) reads as not the finalizing thread where its own unwind meets a frame that may not throw,
// and is parked.
//
// A `longjmp` that leaves frames of the module (a C library's error recovery that jumps back past
// the Python code and the module's calls it ran) is outside the language's rules for C++ frames, and
// runs none of their destructors: the thread's count of calls into the module stays raised for
// good, so that a forced unwind of the interpreter's that later meets a frame that may not throw on
// that thread, inside the module or not, is parked (the program exits) where without the module it
// ends the process. The module does nothing else about it.
//
// The parking reads two records of the interpreter where the headers of CPython 3.11.7 place them
// (finalizing.h), a layout that CPython does not promise across patch releases. As the module is
// imported it compares its readings with the interpreter's own functions (`_PyThreadState_UncheckedGet()`,
// `_Py_IsFinalizing()`), reads the flags `core_initialized` and `initialized` (both 1 by then) at
// their places beside the finalizing slot (a zero word of another record would pass for "not
// finalizing" alone), and compares the interpreter's version with 3.11; where they do not agree it installs
// no handler, parks no thread (a thread that the interpreter ends inside a frame that may not throw
// then ends the process) and warns once. Other code that installs a terminate handler of its own
// later (`std::set_terminate`) replaces the parking unless it calls the handler it replaced.
//
// Embedders that finalize the interpreter and initialise it again: a daemon thread that is still
// inside the module when `Py_FinalizeEx` runs may run on with a thread state of the old interpreter
// once `Py_Initialize` has cleared its record of the finalization, which CPython does not support
// (without the module the same program may crash); end such threads before `Py_FinalizeEx`.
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

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <cxxabi.h>

#include <exception>

#include "python/frame/finalizing.h"
#include "unwind/forced_unwind.hpp"

namespace tessaro_python::frame {

class Handling;

// This thread's mark (see above): how many calls into the module (trampolines and entries) it has
// not left yet; the thread state of the innermost entry that notes one (null: none); and the
// innermost exception the module is handling while it runs Python code. One thread-local value, so
// that a call finds it with a single load of its place.
struct ThreadMark {
  unsigned long depth;
  PyThreadState* state;
  const Handling* handling;
};
extern __thread ThreadMark thread_mark __attribute__((tls_model("initial-exec")));

// An entry into the module that notes the thread state it entered with, for the entry's length
// (nested entries keep the outer state to give it back): every frame that runs Python code by
// design (`parking`, the release of an object's content), and every attachment the module makes
// with `PyGILState_Ensure`. The calls from the interpreter only count (`InModule`).
class Entry {
 public:
  explicit Entry(PyThreadState* state) noexcept : outer_(thread_mark.state) {
    ++thread_mark.depth;
    thread_mark.state = state;
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry() {
    thread_mark.state = outer_;
    --thread_mark.depth;
  }

  // The entry of a thread that holds the interpreter lock: the thread state that holds it
  // (`_PyThreadState_UncheckedGet()`, read in place).
  static PyThreadState* holding_the_lock() noexcept {
    return reinterpret_cast<PyThreadState*>(__atomic_load_n(tessaro_lock_holder_slot, __ATOMIC_RELAXED));
  }
  // The entry of an attachment with `PyGILState_Ensure`, made before it: the thread state that the
  // attachment takes, or, for a thread that has none, a stand-in for the state it is given (never
  // the finalizing one).
  static PyThreadState* before_attaching() noexcept;

 private:
  PyThreadState* outer_;
};

// A call into the module through a trampoline, counted for its length (see above).
class InModule {
 public:
  InModule() noexcept { ++thread_mark.depth; }
  InModule(const InModule&) = delete;
  InModule& operator=(const InModule&) = delete;
  ~InModule() { --thread_mark.depth; }
};

// A scope in which the module runs Python code while it handles the current C++ exception (in a
// handler, or in a function called in one): the unwind that the interpreter starts there meets the
// handler's frame with that exception current, which the terminate handler takes for the
// interpreter's.
class Handling {
 public:
  Handling() noexcept : exception_(std::current_exception()), outer_(thread_mark.handling) {
    thread_mark.handling = this;
  }
  Handling(const Handling&) = delete;
  Handling& operator=(const Handling&) = delete;
  ~Handling() { thread_mark.handling = outer_; }

  const std::exception_ptr& exception() const noexcept { return exception_; }

 private:
  std::exception_ptr exception_;
  const Handling* outer_;
};

// Whether the interpreter is ending this thread by the unwind or the terminate at hand: the test
// above.
bool interpreter_ends_this_thread() noexcept;

// Parks this thread for the rest of the process: every signal blocked, no return, no call into
// the interpreter.
[[noreturn]] void park_ended_thread() noexcept;

// Called in a handler of the forced unwind: parks the thread that the interpreter is ending, and
// passes any other forced unwind on.
[[noreturn]] void park_or_pass_forced_unwind();

// What the module warns of, once, where the running interpreter's layout is not the one it was
// built for.
inline constexpr const char* kLayoutWarning =
    "tessaro._ts does not know the internal layout of this interpreter (it was built for CPython 3.11): a thread "
    "that the interpreter ends at exit while it is inside the module may end the process";

// Installs the terminate handler that parks a thread the interpreter is ending where its unwind
// meets a frame that may not throw (see above), and hands every other call to the handler
// installed before; once the interpreter's records agree with their reading by `slots` and it is a
// 3.11 one (`version` as `Py_Version`). Where they do not, installs nothing and warns once: false
// when the warning raised an error (the warning's filters and display are Python code). Called as
// the module is imported, with the interpreter lock.
bool install_exit_parking(const TessaroRuntimeSlots& slots = tessaro_runtime_slots,
                          unsigned long version = Py_Version);

// Runs `work`, which may run Python code, in a frame that may not throw: the thread that the
// interpreter ends inside it is parked here. Any other exception that leaves the work is one that
// Python code let out (another library's, into_python.hpp): the process ends here with it current,
// so that the runtime names it (the frame's own end, where a handler is beside it, would call the
// terminate with none). Called with the interpreter lock held; an entry. The work makes the
// interpreter's call itself: no frame of the module lies between this one and that call, so that
// this handler of any exception unwinds none (unwind/own_exceptions.hpp).
template <class Work>
TESSARO_CATCHES_FORCED_UNWIND inline void parking(Work&& work) noexcept {
  const Entry entry(Entry::holding_the_lock());
  try {
    work();
  } catch (const abi::__forced_unwind&) {
    park_or_pass_forced_unwind();
  } catch (...) {
    std::terminate();
  }
}

}  // namespace tessaro_python::frame
