// The content of a collection object, and what a view of a model's constraints reads and writes.
#include <utility>

#include "core/model.hpp"
#include "python/collection/collection.hpp"
#include "python/frame/to_python.hpp"
#include "python/frame/object.hpp"
#include "python/frame/text_slots.hpp"

namespace tessaro_python::collection {

CollRead CollectionContent::read() const {
  if (const CollectionCell* cell = own()) return CollRead(cell->lock(), cell->value());
  const ModelCell& model = std::get<1>(content_);
  return CollRead(model.lock(), std::as_const(model.value()).constraints());
}

CollWrite CollectionContent::write() const {
  if (const CollectionCell* cell = own()) return CollWrite(cell->lock(), cell->value());
  const ModelCell& model = std::get<1>(content_);
  return CollWrite(model.lock(), model.value().constraints());
}

bool CollectionContent::same_cell(const CollectionContent& other) const noexcept {
  if (content_.index() != other.content_.index()) return false;
  if (const CollectionCell* cell = own()) return cell->same(*other.own());
  return model()->same(*other.model());
}

bool CollectionContent::views(const ModelCell& cell) const noexcept {
  const ModelCell* mine = model();
  return mine != nullptr && mine->same(cell);
}

PyObject* new_collection(CollectionContent content) {
  return frame::Class<PyConstraintCollection>::create(std::move(content));
}

PyObject* new_iterator(const CollectionContent& content) {
  ItemList list;
  {
    const CollRead collection = content.read();
    list.items.reserve(collection->size());
    for (const auto& [key, constraint] : *collection) list.items.emplace_back(key, ConstraintCell(constraint));
  }
  return frame::Class<PyConstraintCollectionIterator>::create(std::move(list));
}

PyObject* constraint_copy(const tessaro_core::Constraint& constraint) {
  return constraint::new_constraint(tessaro_core::Constraint(constraint));
}

PyObject* key_list(const std::vector<std::string>& keys) { return frame::list_of(keys, &frame::new_str); }


}  // namespace tessaro_python::collection
