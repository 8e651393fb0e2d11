// The content of a collection object, and what a view of a model's constraints reads and writes.
#include <utility>

#include "core/model.hpp"
#include "core/ops/arithmetic.hpp"
#include "python/collection/collection.hpp"

namespace tessaro_python::collection {

CollRead CollectionContent::read() const {
  if (const CollectionCell* cell = own()) return CollRead(cell->lock(), cell->value());
  const ModelCell& model = std::get<1>(content_);
  // as_const reaches the constraints through const access to the model, in keeping with the shared
  // lock.
  return CollRead(model.lock(), std::as_const(model.value()).constraints());
}

// Const although it gives write access: the handle held in content_ stays the same, and only what
// it refers to changes.
CollWrite CollectionContent::write() const {
  if (const CollectionCell* cell = own()) return CollWrite(cell->lock(), cell->value());
  const ModelCell& model = std::get<1>(content_);
  return CollWrite(model.lock(), model.value().constraints());
}

std::optional<tessaro_core::ArcEnv> CollectionContent::entry_environment() const {
  const ModelCell* model = this->model();
  if (model == nullptr) return std::nullopt;
  // The read guard lives only for this statement, so the callers get the environment before they
  // ask for the write lock.
  return model->read()->environment();
}

void check_entering(const tessaro_core::Constraint& constraint, const std::optional<tessaro_core::ArcEnv>& env) {
  if (env) tessaro_core::check_same_env(constraint.lhs().env(), *env);
}

bool CollectionContent::same_cell(const CollectionContent& other) const noexcept {
  // Equal indexes also guarantee that the pointers taken from the other content below are not
  // null.
  if (content_.index() != other.content_.index()) return false;
  if (const CollectionCell* cell = own()) return cell->same(*other.own());
  return model()->same(*other.model());
}

bool CollectionContent::views(const ModelCell& cell) const noexcept {
  const ModelCell* mine = model();
  // A collection of its own has no model, so the answer is false for every cell.
  return mine != nullptr && mine->same(cell);
}

}  // namespace tessaro_python::collection
