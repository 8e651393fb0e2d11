// The one test of the binding for "nothing else holds this": a handle that is the only one on
// what it shares (a cell, a shared pointer), or a Python object of one reference.
//
// Every call into the module holds the interpreter lock, and another handle is made only by a
// call: while the caller runs no Python code, a handle found alone stays alone. So a sole holder
// may write in place without the cell's lock, hand a value over rather than copy it, or let the
// collector visit what it holds.
#pragma once

#include <Python.h>

namespace tessaro_python::frame {

template <class Handle>
bool sole_handle(const Handle& handle) noexcept {
  return handle.use_count() == 1;
}

inline bool sole_handle(PyObject* object) noexcept { return Py_REFCNT(object) == 1; }

}  // namespace tessaro_python::frame
