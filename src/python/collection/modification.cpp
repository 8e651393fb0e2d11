// Changing a collection (for a view: the model's constraints): adding one constraint or a batch,
// `+=`, replacing the constraint under a key, and removing one. Every constraint is copied in
// under its own read lock and, for a view, checked against the model's environment before the
// collection is write-locked; a failed single change leaves the collection as it was, a failed
// batch keeps what it added before the failure.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "python/args/collection.hpp"
#include "python/collection/batch.hpp"
#include "python/collection/collection.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/compare.hpp"

namespace tessaro_python::collection {
namespace {

using Collection = frame::Class<PyConstraintCollection>;
using tessaro_core::Constraint;

void remove(CollectionContent& content, std::string_view key) { content.write()->remove_constraint(key); }

// `c += operand`: a constraint, (constraint, name) or a batch; the receiver itself. A receiver
// that cannot be borrowed exclusively (the collection given as its own operand) and an operand that
// fits nothing give NotImplemented.
PyObject* in_place_add(PyObject* self, PyObject* operand) {
  frame::Borrow borrow;
  CollectionContent* content = Collection::try_ref_mut(self, borrow);
  if (content == nullptr) return frame::not_implemented();
  std::optional<args::CollectionOperand::Payload> other;
  if (!args::CollectionOperand::match(operand, other)) {
    if (PyErr_Occurred()) return nullptr;
    return frame::not_implemented();
  }
  switch (other->index()) {
    case args::CollectionOperand::kConstraint:
      add_constraint(*content, std::get<args::CollectionOperand::kConstraint>(*other), std::nullopt);
      break;
    case args::CollectionOperand::kNamed: {
      auto& [cell, name] = std::get<args::CollectionOperand::kNamed>(*other);
      add_constraint(*content, cell, std::move(name));
      break;
    }
    default:
      add_constraints(*content, std::move(std::get<args::CollectionOperand::kBatch>(*other)), std::nullopt);
      break;
  }
  return Py_NewRef(self);
}

// `c[key] = constraint` replaces the constraint under an existing key, at its place, with a copy
// stored as it is: its own name stays.
int assign_item(PyObject* self, PyObject* key_object, PyObject* value) {
  frame::Borrow borrow;
  const CollectionContent* content = Collection::extract_ref_mut(self, borrow);
  if (content == nullptr) return -1;
  std::optional<std::string_view> key;
  std::optional<ConstraintCell> constraint;
  if (!frame::convert<args::StrView>("key", key_object, key) ||
      !frame::convert<args::PyCArg>("constr", value, constraint)) {
    return -1;
  }
  Constraint copy(*constraint->read());
  check_entering(copy, content->entry_environment());
  content->write()->set_constraint(*key, std::move(copy));
  return 0;
}

const frame::Block<
    PyConstraintCollection,
    frame::DocumentedMethod<"add_constraint($self, constr, name)",
                            "Add a constraint to the collection.\n\nParameters\n----------\n"
                            "constraint : Constraint\n    The constraint to be added.\n"
                            "name : str, optional\n    The name of the constraint to be added.",
                            &add_constraint, args::PyCArg, frame::OrNone<args::Str>>,
    frame::Method<"add_constraints($self, constraints, name)", &add_constraints, args::ConstraintsIn,
                  frame::OrNone<args::NameIn>>,
    frame::Method<"remove($self, key)", &remove, args::StrView>,
    frame::Slot<Py_nb_inplace_add, &in_place_add>,
    frame::Slot<Py_mp_ass_subscript, &assign_item>>
    modification_block;

}  // namespace
}  // namespace tessaro_python::collection
