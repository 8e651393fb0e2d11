// Python lists made from C++ vectors.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <vector>

#include "python/frame/py_ref.hpp"

namespace tessaro_python::frame {

// A new list of `make(item)` (a new reference, or null with the error set) for each item; null
// with the error set.
template <class T, class Make>
PyObject* list_of(const std::vector<T>& items, Make&& make) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyObject* item = make(items[i]);
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

}  // namespace tessaro_python::frame
