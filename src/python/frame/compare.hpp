// The comparison slot: one function per class hands `==` (and, where a class has them, `<=` and
// `>=`) to the class's members, derives `!=` from the interpreter's `==`, and answers the other
// operators with NotImplemented.
//
//   const SlotEntry cmp_slots[] = {frame::slot<Py_tp_richcompare, &frame::rich_compare<&eq>>()};
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>

#include "python/frame/converter.hpp"
#include "python/frame/object.hpp"

namespace tessaro_python::frame {

using CompareMember = PyObject* (*)(PyObject* self, PyObject* other);

inline PyObject* not_implemented() noexcept { return Py_NewRef(Py_NotImplemented); }

// The negated truth of the interpreter's full `==`: reflected comparison and identity included.
PyObject* not_equal(PyObject* self, PyObject* other);

// An operator code the interpreter never passes.
[[noreturn]] void invalid_compare_op();

template <CompareMember Eq, CompareMember Le = nullptr, CompareMember Ge = nullptr>
PyObject* rich_compare(PyObject* self, PyObject* other, int op) {
  switch (op) {
    case Py_EQ:
      return Eq(self, other);
    case Py_NE:
      return not_equal(self, other);
    case Py_LE:
      if constexpr (Le != nullptr) return Le(self, other);
      return not_implemented();
    case Py_GE:
      if constexpr (Ge != nullptr) return Ge(self, other);
      return not_implemented();
    case Py_LT:
    case Py_GT:
      return not_implemented();
    default:
      invalid_compare_op();
  }
}

// The `==` member of a class whose operand converts through the converter `Arg`:
// `Equal(receiver's content, operand)` as a bool. A receiver that cannot be
// borrowed, or an operand that does not convert, gives NotImplemented.
template <class D, Converter Arg, auto Equal>
PyObject* equality(PyObject* self, PyObject* other) {
  Borrow borrow;
  const typename D::Content* content = Class<D>::extract_ref(self, borrow);
  if (content == nullptr) {
    PyErr_Clear();
    return not_implemented();
  }
  std::optional<typename Arg::Payload> operand;
  if (!quiet_match<Arg>(other, operand)) return not_implemented();
  return PyBool_FromLong(Equal(*content, *operand));
}

}  // namespace tessaro_python::frame
