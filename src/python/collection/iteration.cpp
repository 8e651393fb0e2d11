// `PyConstraintCollectionIterator`: (key, constraint) pairs of a snapshot taken when the iterator
// was made. Each pair's constraint is a copy in a cell of its own, handed out once.
#include <string>

#include "python/collection/collection.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/text_slots.hpp"

namespace tessaro_python::collection {
namespace {

using Iterator = frame::Class<PyConstraintCollectionIterator>;

PyObject* self_iter(PyObject* self) {
  frame::SharedRef<PyConstraintCollectionIterator> list(self);
  if (!list) return nullptr;
  return Py_NewRef(self);
}

// (key, constraint), or the end without an error set. The position moves on every call, also past
// the end.
PyObject* next(PyObject* self) {
  frame::Borrow borrow;
  ItemList* list = Iterator::extract_ref_mut(self, borrow);
  if (list == nullptr) return nullptr;
  const std::uint64_t position = list->position++;
  if (position >= list->items.size()) return nullptr;
  const auto& [key, cell] = list->items[position];
  frame::PyRef name = frame::PyRef::steal(frame::new_str(key));
  if (!name) return nullptr;
  frame::PyRef constraint = frame::PyRef::steal(frame::Class<constraint::PyConstraint>::create(cell));
  if (!constraint) return nullptr;
  return PyTuple_Pack(2, name.get(), constraint.get());
}

const frame::SlotEntry iterator_slots[] = {
    frame::slot<Py_tp_iter, &self_iter>(),
    frame::slot<Py_tp_iternext, &next>(),
};
frame::MemberBlock iterator_block{PyConstraintCollectionIterator::state(), {}, iterator_slots};

}  // namespace
}  // namespace tessaro_python::collection
