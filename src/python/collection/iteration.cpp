// `PyConstraintCollectionIterator`: (key, constraint) pairs of a snapshot taken when the iterator
// was made. Each pair's constraint is a copy in a cell of its own, handed out once.
#include <cstdint>

#include "python/collection/collection.hpp"
#include "python/frame/bind.hpp"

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
  return frame::to_python(list->items[position]);
}

const frame::Block<PyConstraintCollectionIterator,
                   frame::Slot<Py_tp_iter, &self_iter>,
                   frame::Slot<Py_tp_iternext, &next>>
    iterator_block;

}  // namespace
}  // namespace tessaro_python::collection
