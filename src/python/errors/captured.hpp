// Python exceptions captured from calls back into Python, held inside library errors as the
// library's type-erased handle `tessaro_error::PyErrW`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cxxabi.h>

#include <string>
#include <type_traits>
#include <utility>

#include "error/error.hpp"
#include "python/frame/at_exit.hpp"
#include "python/frame/py_ref.hpp"
#include "unwind/own_exceptions.hpp"

namespace tessaro_python::errors {

// The thread attached to the interpreter for the scope: the interpreter lock taken when the
// thread does not hold it, one more attachment counted when it does. Taking the lock at exit ends
// the thread with a forced unwind, which passes; so does one that Python code inside the scope
// starts, and the thread, which holds no lock then, is left as the interpreter left it. An entry
// into the module, marked before the lock is asked for (at_exit.hpp).
class Attached {
 public:
  Attached() : entry_(frame::Entry::before_attaching()), state_(PyGILState_Ensure()) {}
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;
  ~Attached() {
    if (!frame::ended_at_exit()) PyGILState_Release(state_);
  }

 private:
  frame::Entry entry_;
  PyGILState_STATE state_;
};

// The interpreter lock released around system calls that may block (opening, reading and writing
// a file): other threads run meanwhile, so the work inside touches no Python object and holds no
// lock that Python code could wait for. `Detached::run(work)` calls `work(detached)` and takes the
// lock back when the work ends, also when an exception of the module's leaves it: in the handler,
// never in a destructor during unwinding, since at exit the interpreter ends the thread there with
// a forced unwind, which passes from a handler but ends the process from a destructor that another
// exception is unwinding through. Nothing between the work and the caller's frame may be noexcept.
// Another library's exception (from a signal handler's Python code) finds no handler and ends the
// process at its throw (unwind/own_exceptions.hpp).
class Detached {
 public:
  Detached(const Detached&) = delete;
  Detached& operator=(const Detached&) = delete;

  template <class Work>
  TESSARO_CATCHES_FORCED_UNWIND static std::invoke_result_t<Work&, Detached&> run(Work&& work) {
    Detached detached;
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<Work&, Detached&>>) {
        work(detached);
        detached.attach();
      } else {
        std::invoke_result_t<Work&, Detached&> result = work(detached);
        detached.attach();
        return result;
      }
    } catch (const abi::__forced_unwind&) {
      throw;  // the thread ends holding no lock
    } TESSARO_CATCH_OWN(detached.attach(); throw;)
  }

  // For a system call that a signal interrupted, as the interpreter's own file calls do, and
  // between the chunks of a long one: runs the signal handlers with the lock held for the moment
  // and throws the exception a handler raised; when none raises, the caller goes on. Whatever
  // leaves it while the thread holds the lock leaves the lock held.
  void run_signal_handlers();

 private:
  Detached() noexcept : state_(PyEval_SaveThread()) {}
  void attach() {
    if (state_ != nullptr) PyEval_RestoreThread(std::exchange(state_, nullptr));
  }

  PyThreadState* state_;
};

// Gives the library's captured-exception handles their interpreter side: a copy takes a new
// reference under the interpreter lock (taking the lock when the thread does not hold it), and a
// release on a thread without the lock waits until a thread holds it.
void install_py_err_hooks() noexcept;

// Drops one reference to `object` (see `frame::drop_reference`): at once when the thread holds the
// interpreter lock, otherwise once a thread holds it.
void release_reference(PyObject* object) noexcept;

// "PyErr { type: <class 'ValueError'>, value: ValueError('x'), traceback: None }".
std::string exception_debug_text(PyObject* exception);
// The debug text of the pending error, which is cleared.
std::string fetch_error_debug_text();

// Collects the pending error of a call back into Python (SystemError when none is set). The
// binding's fault exception is not collected: it becomes the fault it came from again.
tessaro_error::PyErrW take_python_error();

// Throws the pending error of a call into Python code as the library error `kind` with the text
// "{qualified type name}: {str}" (or ": <exception str() failed>"), carrying the exception as its
// cause. The binding's fault exception becomes the fault it came from again.
[[noreturn]] void throw_python_failure(tessaro_error::ErrorKind kind);

}  // namespace tessaro_python::errors
