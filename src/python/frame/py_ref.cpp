/*
 * Does the decrement that may free an object, wrapped in `parking`.
 */
#include "python/frame/py_ref.hpp"

#include "python/frame/at_exit.hpp"

namespace tessaro_python::frame {

void drop_last_reference(PyObject* object) noexcept {
  parking([object] { Py_DECREF(object); });
}

}  // namespace tessaro_python::frame
