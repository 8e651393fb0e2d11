// The content of an expression object: what a view of a model's objective reads and writes.
#include <utility>

#include "core/model.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/object.hpp"

namespace tessaro_python::expression {

// Defined here because the header only forward-declares the model class.
Expression& ExprContent::objective(const ModelCell& model) { return model.value().objective(); }

void ExprContent::settle_small() const {
  // The new cell is complete before `emplace` destroys the small product it is made from.
  // `content_` is mutable, so this works on a const content.
  content_.emplace<0>(ExprCell::produce([&] { return std::get<2>(content_).expression(); }));
}

ExprContent::Variant ExprContent::handle() const {
  // Settling rules out the small product, so what is not a cell below must be a view.
  settle();
  if (const ExprCell* cell = std::get_if<0>(&content_)) return Variant(std::in_place_index<0>, *cell);
  return Variant(std::in_place_index<1>, std::get<1>(content_));
}

bool ExprContent::same_cell(const ExprContent& other) const noexcept {
  if (content_.index() != other.content_.index()) return false;
  // A small product lives inside its object and has no cell to share, so only the object itself
  // matches.
  if (content_.index() == 2) return this == &other;
  if (const ExprCell* cell = std::get_if<0>(&content_)) return cell->same(std::get<0>(other.content_));
  return std::get<1>(content_).same(std::get<1>(other.content_));
}

// A view asks the model under its read lock; a small product answers without being given a cell.
tessaro_core::ArcEnv ExprContent::environment() const {
  if (const ModelCell* cell = model()) {
    const auto held = cell->read();
    return held->environment();
  }
  if (const SmallProduct* product = small()) return product->env();
  return access<Use::Read>()->env();
}

PyObject* new_expression(Expression expression) {
  return make_expression([&] { return ExprContent(std::move(expression)); });
}

PyObject* new_expression(ExprContent content) { return frame::Class<PyExpression>::create(std::move(content)); }

}  // namespace tessaro_python::expression
