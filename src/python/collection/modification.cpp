// Changing a collection (for a view: the model's constraints): adding one constraint or a batch,
// `+=`, replacing the constraint under a key, and removing one. Every constraint is copied in
// under its own read lock before the collection is write-locked; a failed single change leaves the
// collection as it was, a failed batch keeps what it added before the failure.
#include <optional>
#include <string>
#include <utility>

#include "python/args/collection.hpp"
#include "python/collection/batch.hpp"
#include "python/collection/collection.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/compare.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/text_slots.hpp"

namespace tessaro_python::collection {
namespace {

using Collection = frame::Class<PyConstraintCollection>;
using tessaro_core::Constraint;

// A copy of the constraint in `cell`, taken under its read lock.
Constraint copy_of(const ConstraintCell& cell) { return Constraint(*cell.read()); }

std::string add_one(const CollectionContent& content, const ConstraintCell& cell, std::optional<std::string> name) {
  Constraint copy = copy_of(cell);
  return content.write()->add_constraint(std::move(copy), std::move(name));
}

// The batch is made (a collection operand copied) before the write lock is taken.
std::vector<std::string> add_many(const CollectionContent& content, Batch batch) {
  return add_batch(*content.write(), std::move(batch));
}

constinit frame::Signature<2> add_constraint_signature{"PyConstraintCollection", "add_constraint", {"constr", "name"}, 2};
constinit frame::Signature<2> add_constraints_signature{
    "PyConstraintCollection", "add_constraints", {"constraints", "name"}, 2};
constinit frame::Signature<1> remove_signature{"PyConstraintCollection", "remove", {"key"}, 1};

PyObject* add_constraint(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<2>::Arguments a;
  if (!add_constraint_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  const CollectionContent* content = Collection::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  std::optional<ConstraintCell> constraint;
  std::optional<std::string> name;
  if (!frame::convert<args::PyCArg>("constr", a[0], constraint) ||
      !frame::convert_or_none<args::Str>("name", a[1], name)) {
    return nullptr;
  }
  return frame::new_str(add_one(*content, *constraint, std::move(name)));
}

PyObject* add_constraints(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<2>::Arguments a;
  if (!add_constraints_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  const CollectionContent* content = Collection::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  std::optional<Batch> batch = batch_arguments(a[0], a[1]);
  if (!batch) return nullptr;
  return key_list(add_many(*content, std::move(*batch)));
}

PyObject* remove(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!remove_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  const CollectionContent* content = Collection::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  std::optional<std::string_view> key;
  if (!frame::convert<args::StrView>("key", a[0], key)) return nullptr;
  content->write()->remove_constraint(*key);
  Py_RETURN_NONE;
}

// `c += operand`: a constraint, (constraint, name) or a batch; the receiver itself. A receiver
// that cannot be borrowed exclusively (the collection given as its own operand) and an operand that
// fits nothing give NotImplemented.
PyObject* in_place_add(PyObject* self, PyObject* operand) {
  frame::Borrow borrow;
  const CollectionContent* content = Collection::try_ref_mut(self, borrow);
  if (content == nullptr) return frame::not_implemented();
  std::optional<args::CollectionOperand::Payload> other;
  if (!args::CollectionOperand::match(operand, other)) {
    if (PyErr_Occurred()) return nullptr;
    return frame::not_implemented();
  }
  switch (other->index()) {
    case args::CollectionOperand::kConstraint:
      add_one(*content, std::get<args::CollectionOperand::kConstraint>(*other), std::nullopt);
      break;
    case args::CollectionOperand::kNamed: {
      auto& [cell, name] = std::get<args::CollectionOperand::kNamed>(*other);
      add_one(*content, cell, std::move(name));
      break;
    }
    default:
      add_many(*content, make_batch(std::move(std::get<args::CollectionOperand::kBatch>(*other)), std::nullopt));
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
  Constraint copy = copy_of(*constraint);
  content->write()->set_constraint(*key, std::move(copy));
  return 0;
}

constexpr const char* kAddConstraintDoc =
    "add_constraint($self, constr, name)\n--\n\nAdd a constraint to the collection.\n\nParameters\n----------\n"
    "constraint : Constraint\n    The constraint to be added.\nname : str, optional\n    The name of the constraint "
    "to be added.";

const frame::MemberEntry modification_members[] = {
    frame::method<&add_constraint>("add_constraint", kAddConstraintDoc),
    frame::method<&add_constraints>("add_constraints", "add_constraints($self, constraints, name)\n--\n\n"),
    frame::method<&remove>("remove", "remove($self, key)\n--\n\n"),
};
const frame::SlotEntry modification_slots[] = {
    frame::slot<Py_nb_inplace_add, &in_place_add>(),
    frame::slot<Py_mp_ass_subscript, &assign_item>(),
};
frame::MemberBlock modification_block{PyConstraintCollection::state(), modification_members, modification_slots};

}  // namespace
}  // namespace tessaro_python::collection
