// The members every enumeration class gets from its traits: one class attribute per value, the
// integer conversion, the text "PyVtype.Binary" and (all but `PyValueSource`) the comparison
// with values of the class and with integers. No hash (so comparing classes are unhashable), no
// ordering, no constructor, no subclasses.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::types {

// `object` as a signed 64-bit integer through its index conversion; false, with no error, for
// an object without one or an integer that does not fit.
bool as_int64(PyObject* object, long long& out);

template <class Traits>
struct EnumMembers {
  using Py = EnumClass<Traits>;
  using Object = frame::Class<Py>;
  using Value = typename Traits::ValueType;

  static long long number(Value value) { return static_cast<long long>(value); }

  template <std::size_t I>
  static PyObject* make_value() {
    return Object::create(static_cast<Value>(I));
  }

  static PyObject* repr(PyObject* self) {
    frame::Borrow borrow;
    const Value* value = Object::extract_ref(self, borrow);
    if (value == nullptr) return nullptr;
    return PyUnicode_FromFormat("%s.%s", Object::name(), Traits::names[static_cast<std::size_t>(*value)]);
  }

  static PyObject* to_int(PyObject* self) {
    frame::Borrow borrow;
    const Value* value = Object::extract_ref(self, borrow);
    if (value == nullptr) return nullptr;
    return PyLong_FromLongLong(number(*value));
  }

  static PyObject* compare(PyObject* self, PyObject* other, int op) {
    frame::Borrow borrow;
    const Value* value = Object::extract_ref(self, borrow);
    if (value == nullptr || op < Py_LT || op > Py_GE) {
      PyErr_Clear();
      Py_RETURN_NOTIMPLEMENTED;
    }
    long long theirs = 0;
    if (Object::is_instance(other)) {
      frame::Borrow other_borrow;
      const Value* other_value = Object::extract_ref(other, other_borrow);
      if (other_value == nullptr) {
        PyErr_Clear();
        Py_RETURN_NOTIMPLEMENTED;
      }
      theirs = number(*other_value);
    } else if (!as_int64(other, theirs)) {
      Py_RETURN_NOTIMPLEMENTED;
    }
    if (op == Py_EQ) return PyBool_FromLong(number(*value) == theirs);
    if (op == Py_NE) return PyBool_FromLong(number(*value) != theirs);
    Py_RETURN_NOTIMPLEMENTED;
  }

  template <std::size_t... I>
  static std::array<frame::MemberEntry, Traits::count> make_members(std::index_sequence<I...>) {
    return {frame::class_attribute(Traits::names[I], &make_value<I>)...};
  }

  static std::array<frame::SlotEntry, Traits::compares ? 3 : 2> make_slots() {
    if constexpr (Traits::compares) {
      return {frame::slot<Py_tp_repr, &repr>(), frame::slot<Py_nb_int, &to_int>(),
              frame::slot<Py_tp_richcompare, &compare>()};
    } else {
      return {frame::slot<Py_tp_repr, &repr>(), frame::slot<Py_nb_int, &to_int>()};
    }
  }

  static inline const std::array<frame::MemberEntry, Traits::count> members =
      make_members(std::make_index_sequence<Traits::count>{});
  static inline const auto slots = make_slots();
};

template <class Traits>
const frame::MemberBlock EnumClass<Traits>::intrinsic{EnumMembers<Traits>::members, EnumMembers<Traits>::slots};

}  // namespace tessaro_python::types
