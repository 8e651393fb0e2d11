// An owned reference to a Python object, released when the owner goes.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

#include "python/frame/into_python.hpp"

namespace tessaro_python::frame {

// Whether the interpreter is ending this thread: at exit it ends a daemon thread that asks for the
// interpreter lock again with a forced unwind, which runs the destructors of the thread's frames
// without the lock while the main thread finalizes. No object may be touched then. The thread
// that finalizes holds the lock; an ended thread does not. This is read from the thread state that
// holds the lock, not from PyGILState_Check: the finalizing thread deletes the thread-local key
// that the latter reads (which then answers "held") while an ended thread may still be unwinding.
inline bool ended_at_exit() noexcept {
  if (!_Py_IsFinalizing()) return false;
  const PyThreadState* holder = _PyThreadState_UncheckedGet();
  return holder == nullptr || holder->thread_id != PyThread_get_thread_ident();
}

// Drops one reference to `object`, by a thread that holds the interpreter lock unless the
// interpreter is ending it. Every reference the binding holds goes this way, mostly from frames
// that may not throw (destructors): a drop that does not free its object runs no code; a final
// drop runs the object's finalizers as anywhere else, and parks the thread should the interpreter
// end it there at exit (at_exit.hpp).
inline void drop_reference(PyObject* object) noexcept {
  if (ended_at_exit()) return;  // without the lock, even a count that stays above zero may not be changed
  python_code::drop(object);
}

class PyRef {
 public:
  PyRef() noexcept = default;
  // Takes over the reference `object` carries (may be null).
  static PyRef steal(PyObject* object) noexcept { return PyRef(object); }
  // Takes a new reference to `object`.
  static PyRef borrow(PyObject* object) noexcept {
    Py_XINCREF(object);
    return PyRef(object);
  }

  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  PyRef& operator=(PyRef&& other) noexcept {
    PyRef old(std::exchange(object_, std::exchange(other.object_, nullptr)));
    return *this;
  }
  ~PyRef() {
    if (object_ != nullptr) drop_reference(object_);
  }

  PyObject* get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Hands the reference to the caller.
  PyObject* release() noexcept { return std::exchange(object_, nullptr); }

 private:
  explicit PyRef(PyObject* object) noexcept : object_(object) {}
  PyObject* object_ = nullptr;
};

}  // namespace tessaro_python::frame
