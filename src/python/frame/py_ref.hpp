// An owned reference to a Python object, released when the owner goes.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

#include "python/frame/at_exit.hpp"

namespace tessaro_python::frame {

// The final drop of `object`, which may run Python code (`__del__`, `close`): a parking frame (see
// at_exit.hpp).
void drop_last_reference(PyObject* object) noexcept;

// Drops one reference to `object`, by a thread that holds the interpreter lock unless the
// interpreter is ending it. Every reference the binding holds goes this way, mostly from frames
// that may not throw (destructors): a drop that does not free its object runs no code; a final
// drop runs the object's finalizers as anywhere else, and parks the thread should the interpreter
// end it there at exit.
inline void drop_reference(PyObject* object) noexcept {
  if (ended_at_exit()) return;  // without the lock, even a count that stays above zero may not be changed
  if (Py_REFCNT(object) > 1) {
    Py_DECREF(object);  // runs no code
    return;
  }
  drop_last_reference(object);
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
