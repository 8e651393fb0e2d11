/*
 * Lets library errors own Python exceptions on threads that may not hold the interpreter lock. A
 * reference released with the lock held is dropped at once; without it, the object goes into a
 * pool guarded by a mutex, which is emptied by a pending call or by a later release that does hold
 * the lock, whichever comes first. The hooks handed to the error library send its copies, releases
 * and debug texts through this code. The remaining functions turn the pending Python error into
 * text, into an owning handle, or into a library error that carries it as its cause.
 */
#include "python/errors/captured.hpp"

#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/errors/python_exception.hpp"
#include "python/frame/python_errors.hpp"
#include "python/frame/trampoline.hpp"
#include "python/frame/into_python.hpp"

namespace tessaro_python::errors {
namespace {

// References dropped on threads without the interpreter lock.
std::mutex pool_mutex;
std::vector<PyObject*> pool;
// Set under the mutex together with the push, but read without it on the fast path of
// release_reference; a stale false there only leaves the objects for a later drain.
std::atomic<bool> pool_waiting{false};
std::atomic<bool> drain_scheduled{false};

// Must run with the interpreter lock held, as a pending call does and as release_reference has
// checked before calling it directly.
int drain_pool(void*) noexcept {
  std::vector<PyObject*> taken;
  {
    // Only the swap happens under the mutex. Dropping a reference can run Python finalizers that
    // come back to release_reference, which would block on a mutex this thread already held.
    std::lock_guard lock(pool_mutex);
    taken.swap(pool);
    pool_waiting.store(false, std::memory_order_relaxed);
    // Cleared in the same locked step as the swap, so an object pushed after it finds the flag
    // down and asks for a drain of its own. A call still queued from before then finds an empty
    // pool and does nothing.
    drain_scheduled.store(false, std::memory_order_relaxed);
  }
  for (PyObject* object : taken) frame::drop_reference(object);
  // Zero tells the interpreter that the pending call raised no exception.
  return 0;
}

void take_reference_hook(void* object) {
  if (!Py_IsInitialized()) return;  // at process exit: the release is skipped as well
  Attached attached;
  Py_INCREF(static_cast<PyObject*>(object));
}

void release_reference_hook(void* object) { release_reference(static_cast<PyObject*>(object)); }

std::string debug_text_hook(void* object) {
  // A repr needs a running interpreter, so after finalization a fixed text stands in for it.
  if (!Py_IsInitialized()) return "<Python exception>";
  Attached attached;
  return exception_debug_text(static_cast<PyObject*>(object));
}

std::string repr_text(PyObject* object) { return frame::object_text(object, frame::python_code::repr, "<repr failed>"); }

}  // namespace

void Detached::run_signal_handlers() {
  // The exchange leaves state_ null while the lock is held, so if something throws from here,
  // attach() in the handler of run() does not restore the thread state a second time.
  PyEval_RestoreThread(std::exchange(state_, nullptr));
  // A raised exception is kept aside until the lock has been given up again; it then leaves with
  // state_ filled, and run() takes the lock back through it as for an exception from the work
  // itself.
  std::optional<PythonException> raised;
  if (PyErr_CheckSignals() < 0) raised.emplace(PythonException::built(frame::fetch_exception()));
  state_ = PyEval_SaveThread();
  if (raised) throw std::move(*raised);
}

void install_py_err_hooks() noexcept {
  tessaro_error::install_py_err_hooks({&take_reference_hook, &release_reference_hook, &debug_text_hook});
}

void release_reference(PyObject* object) noexcept {
  if (object == nullptr || !Py_IsInitialized()) return;
  if (PyGILState_Check()) {
    frame::drop_reference(object);
    // The lock is held anyway, so objects left by other threads are dropped now instead of waiting
    // for the pending call.
    if (pool_waiting.load(std::memory_order_relaxed)) drain_pool(nullptr);
    return;
  }
  // The function is noexcept, so a failed push_back has to be caught here or it would end the
  // process.
  try {
    std::lock_guard lock(pool_mutex);
    pool.push_back(object);
    pool_waiting.store(true, std::memory_order_relaxed);
  } catch (const std::bad_alloc&) {
    return;  // no memory to remember it: the reference is kept for the process
  }
  // The exchange lets one queued call serve many releases: of three made before the drain runs,
  // the first sees false and queues the call, the other two see true and only push.
  if (!drain_scheduled.exchange(true) && Py_AddPendingCall(&drain_pool, nullptr) != 0) {
    drain_scheduled.store(false);  // the interpreter's queue is full: a later release asks again
  }
}

std::string exception_debug_text(PyObject* exception) {
  // Leaves an error of the caller's in place.
  PyObject *type, *value, *traceback;
  // The caller's error is set aside because the repr calls below may run Python code, which must
  // not start with an error pending; PyErr_Restore puts it back at the end.
  PyErr_Fetch(&type, &value, &traceback);
  std::string out = "PyErr { type: ";
  out += repr_text(reinterpret_cast<PyObject*>(Py_TYPE(exception)));
  out += ", value: ";
  out += repr_text(exception);
  out += ", traceback: ";
  // Gives a new reference, or null when the exception has no traceback, hence the drop once its
  // text is made.
  PyObject* trace = PyExceptionInstance_Check(exception) ? PyException_GetTraceback(exception) : nullptr;
  out += trace != nullptr ? repr_text(trace) : "None";
  frame::python_code::drop_if(trace);
  out += " }";
  PyErr_Restore(type, value, traceback);
  return out;
}

std::string fetch_error_debug_text() {
  frame::ensure_error_set();
  PyObject* exception = frame::fetch_exception();
  if (exception == nullptr) return "None";
  std::string text = exception_debug_text(exception);
  frame::python_code::drop(exception);
  return text;
}

tessaro_error::PyErrW take_python_error() {
  // Comes before the fetch: once collected, the fault exception would travel on as an ordinary
  // captured error.
  frame::resume_python_fault();
  frame::ensure_error_set();
  return tessaro_error::PyErrW(frame::fetch_exception());
}

void throw_python_failure(tessaro_error::ErrorKind kind) {
  tessaro_error::PyErrW exception = take_python_error();
  std::string text;
  // The description is made while the handle still owns the exception; only afterwards does the
  // handle move into the new error as its cause.
  frame::append_exception_description(text, static_cast<PyObject*>(exception.get()));
  throw tessaro_error::TessaroError::with_cause(tessaro_error::TessaroError(kind, std::move(text)),
                                                std::move(exception));
}

}  // namespace tessaro_python::errors
