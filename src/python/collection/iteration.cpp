// `PyConstraintCollectionIterator`: (key, constraint) pairs of a snapshot taken when the iterator
// was made. Each pair's constraint is a copy in a cell of its own, handed out once.
#include <cstdint>

#include "python/classes.hpp"
#include "python/collection/collection.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::collection {
namespace {

// (key, constraint), or the end. The position moves on every call, also past the end.
std::optional<std::pair<std::string, ConstraintCell>> next(ItemList& list) {
  const std::uint64_t position = list.position++;
  if (position >= list.items.size()) return std::nullopt;
  return list.items[position];
}

const frame::Block<PyConstraintCollectionIterator, frame::IterSelf, frame::Slot<Py_tp_iternext, &next>>
    iterator_block;

}  // namespace
}  // namespace tessaro_python::collection
