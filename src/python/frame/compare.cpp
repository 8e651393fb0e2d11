/*
 * Holds the comparison slot's non-template parts: `!=` as negated `==`, and the fault for unknown
 * operators.
 */
#include "python/frame/compare.hpp"
#include "python/frame/into_python.hpp"

#include "error/fault.hpp"

namespace tessaro_python::frame {

PyObject* not_equal(PyObject* self, PyObject* other) {
  PyObject* equal = python_code::rich_compare(self, other, Py_EQ);
  if (equal == nullptr) return nullptr;
  const int truth = python_code::is_true(equal);
  python_code::drop(equal);
  // A failed truth test gives -1, which `!truth` would turn into False.
  if (truth < 0) return nullptr;
  return PyBool_FromLong(!truth);
}

void invalid_compare_op() { tessaro_error::raise_fault("invalid compareop"); }

}  // namespace tessaro_python::frame
