// `PyConstraintCollection`: constraints under unique keys, in the order they were added. An object
// holds one `CollectionContent`: a collection in a cell of its own, or a live view of a model's
// constraints (the constraints the model has at each access, under the model's lock).
//
// Constraints enter a collection only as copies, and leave it only as copies: no object outside
// the collection ever shares a constraint with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/constraint_collection.hpp"
#include "util/rw_lock.hpp"
#include "python/constraint/constraint.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/object.hpp"
#include "python/frame/shared.hpp"
#include "python/frame/to_python.hpp"

namespace tessaro_python::collection {

using tessaro_core::ConstraintCollection;
using CollRead = tessaro_util::ReadGuard<ConstraintCollection>;
using CollWrite = tessaro_util::WriteGuard<ConstraintCollection>;

// The cell of a collection of its own.
using CollectionCell = frame::Shared<ConstraintCollection>;
// The cell of a model: a view stands for its constraints.
using expression::ModelCell;
// The cell of one constraint, as a `PyConstraint` holds it.
using ConstraintCell = constraint::PyConstraint::Content;

class CollectionContent {
 public:
  explicit CollectionContent(ConstraintCollection collection)
      : content_(std::in_place_index<0>, std::move(collection)) {}
  explicit CollectionContent(CollectionCell cell) noexcept : content_(std::in_place_index<0>, std::move(cell)) {}
  // A view of the constraints of the model in `model`.
  explicit CollectionContent(ModelCell model) noexcept : content_(std::in_place_index<1>, std::move(model)) {}

  bool is_view() const noexcept { return content_.index() == 1; }
  const CollectionCell* own() const noexcept { return std::get_if<0>(&content_); }
  const ModelCell* model() const noexcept { return std::get_if<1>(&content_); }

  // Shared access to the collection (for a view: the model's constraints) while the guard lives.
  CollRead read() const;
  // Exclusive access (for a view: the model's write lock).
  CollWrite write() const;

  // The environment that constraints entering this content must be on: the model's, for a view;
  // none for a collection of its own, which may hold constraints of several environments (nothing
  // reads them in one environment until they enter a model).
  std::optional<tessaro_core::ArcEnv> entry_environment() const;

  // Whether both contents stand behind one lock: one cell, or views of one model.
  bool same_cell(const CollectionContent& other) const noexcept;
  // Whether this content stands behind the lock of the model in `model`.
  bool views(const ModelCell& model) const noexcept;

  // An independent copy of the whole collection.
  ConstraintCollection collection() const {
    const CollRead held = read();
    return *held;
  }

 private:
  std::variant<CollectionCell, ModelCell> content_;
};

// DifferentEnvironments ("different environments encountered") unless the left-hand side of
// `constraint` is on `env`, when an environment is given (see `entry_environment`).
void check_entering(const tessaro_core::Constraint& constraint, const std::optional<tessaro_core::ArcEnv>& env);

struct PyConstraintCollection : frame::ClassDef<PyConstraintCollection, "PyConstraintCollection", frame::kGuarded> {
  using Constructor = frame::Def<"PyConstraintCollection()">;
  using Content = CollectionContent;
};

// The (key, constraint) pairs of a collection at one moment, each constraint a copy in a cell of
// its own, and the position of the next pair.
struct ItemList {
  std::vector<std::pair<std::string, ConstraintCell>> items;
  std::uint64_t position = 0;
};

struct PyConstraintCollectionIterator
    : frame::ClassDef<PyConstraintCollectionIterator, "PyConstraintCollectionIterator", frame::kGuarded> {
  using Content = ItemList;
};

}  // namespace tessaro_python::collection
