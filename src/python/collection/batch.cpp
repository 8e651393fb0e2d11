/*
 * Turns the accepted forms of constraints and names into one flat list of items, then adds copies
 * of them to a collection. make_batch picks a builder by the form of the payload, and the builder
 * settles each item's name and pairs it with its constraint. add_constraints then works in two
 * passes: one turns the remaining cells into copies and checks them, the next moves the copies
 * into the target under a single write lock. Reads of a source or of the target's environment
 * belong before that lock, because a view's reads go through the lock of its model. add_constraint
 * follows the same order for one constraint.
 */
#include "python/collection/batch.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "python/errors/exception_classes.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/into_python.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/python_errors.hpp"

namespace tessaro_python::collection {
namespace {

using args::ConstraintsIn;
using args::NameIn;
using frame::PyRef;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

// One constraint of a batch and the name it is added under (none: its automatic or own name).
struct BatchItem {
  // Starts as a cell when the builder was handed one, and becomes a plain copy in the first pass
  // of add_constraints. Items from a collection are copies from the start.
  std::variant<ConstraintCell, tessaro_core::Constraint> constraint;
  std::optional<std::string> name;
};
using Batch = std::vector<BatchItem>;

constexpr const char* kNamesRefused =
    "names sequence is not allowed when constraints are provided as ConstraintCollection or as a sequence of "
    "(name, constraint)/(constraint, name) \n";

[[noreturn]] void refuse_names() { throw TessaroError(ErrorKind::Internal, kNamesRefused); }

void check_counts(std::size_t names, std::size_t constraints) {
  if (names == constraints) return;
  throw TessaroError(ErrorKind::Internal, "names and constraints must have the same length (got " +
                                              std::to_string(names) + ", expected " + std::to_string(constraints) +
                                              ")");
}

// The name of element `i` of an array or a sequence of constraints.
std::optional<std::string> element_name(const std::optional<NameIn::Payload>& names, std::size_t i) {
  // With a single string as prefix, element 2 under "c" is named "c_2". A sequence is indexed
  // without a bounds check, so its length has to be compared through check_counts first.
  if (!names) return std::nullopt;
  if (const std::string* prefix = std::get_if<0>(&*names)) return *prefix + "_" + std::to_string(i);
  return std::get<1>(*names)[i];
}

// PySampleColCreationError "invalid data type: TypeError: ..." caused by the pending TypeError.
[[noreturn]] void refuse_element() {
  PyRef cause = PyRef::steal(frame::fetch_exception());
  std::string reason = "<unknown>";
  if (cause) {
    PyRef type_name = PyRef::steal(PyType_GetName(Py_TYPE(cause.get())));
    reason = (type_name ? frame::object_text(type_name.get(), frame::python_code::str, "?") : std::string("?")) + ": " +
             frame::object_text(cause.get(), frame::python_code::str, "");
  }
  PyObject* cls = errors::exception_class(errors::ExceptionClass::PySampleColCreationError);
  const std::string text = "invalid data type: " + reason;
  PyRef message = PyRef::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  PyRef exception = message ? PyRef::steal(frame::python_code::call_one_arg(cls, message.get())) : PyRef();
  // A null here means that building the message or the exception itself failed, so that newer
  // Python error is raised instead.
  if (!exception) errors::throw_pending();
  // PyException_SetCause steals the reference, which is why the cause is released and not just
  // passed.
  if (cause) PyException_SetCause(exception.get(), cause.release());
  throw errors::PythonException::built(exception.release());
}

Batch array_batch(PyObject* array, const std::optional<NameIn::Payload>& names) {
  const Py_ssize_t length = frame::python_code::size(array);
  if (length < 0) errors::throw_pending();
  const auto count = static_cast<std::size_t>(length);
  // Index 1 is a sequence of names, which must match the array's length; a single prefix fits any
  // length and needs no check.
  if (names && names->index() == 1) check_counts(std::get<1>(*names).size(), count);
  Batch batch;
  batch.reserve(count);
  PyRef iterator = PyRef::steal(frame::python_code::get_iter(array));
  if (!iterator) errors::throw_pending();
  // Every element is converted before anything is added.
  while (PyRef element = PyRef::steal(frame::python_code::iter_next(iterator.get()))) {
    std::optional<ConstraintCell> cell;
    if (!args::PyCArg::extract(element.get(), cell)) refuse_element();
    // The element is not yet in the batch, so the batch's size is its zero-based position.
    std::optional<std::string> name = element_name(names, batch.size());
    batch.push_back({std::move(*cell), std::move(name)});
  }
  // The loop ends on a null element both at the end of the iterator and when iteration raises;
  // only the pending error tells the two apart.
  if (PyErr_Occurred()) errors::throw_pending();
  return batch;
}

Batch collection_batch(const CollectionContent& content, const std::optional<NameIn::Payload>& names) {
  if (names && names->index() == 1) refuse_names();
  // Index 1 was refused above, so names that are present must hold the single string here.
  const std::string* prefix = names ? &std::get<0>(*names) : nullptr;
  Batch batch;
  // The guard lasts until the function returns, so all the copies show the collection at one
  // moment, and the lock is free again before add_constraints writes.
  const CollRead collection = content.read();
  batch.reserve(collection->size());
  for (const auto& [key, constraint] : *collection) {
    // The prefix is joined to the key without an underscore, unlike in the other builders: "a" and
    // "c0" give "ac0". Without a prefix the source's key is passed on as the name.
    batch.push_back({tessaro_core::Constraint(constraint), prefix != nullptr ? *prefix + key : key});
  }
  return batch;
}

Batch constraints_batch(std::vector<ConstraintCell> cells, const std::optional<NameIn::Payload>& names) {
  if (names && names->index() == 1) check_counts(std::get<1>(*names).size(), cells.size());
  Batch batch;
  batch.reserve(cells.size());
  for (ConstraintCell& cell : cells) {
    std::optional<std::string> name = element_name(names, batch.size());
    // The cells are only moved here; their constraints are read later, in add_constraints.
    batch.push_back({std::move(cell), std::move(name)});
  }
  return batch;
}

// Items may be mixed: (name, constraint), (constraint, name) or a bare constraint. With the prefix
// "p", an item named "a" becomes "p_a", while a bare item in third place becomes "p_2", since the
// number counts the named items too. Without a prefix, given names stay as they are and bare items
// have none.
Batch named_items_batch(std::vector<args::MaybeNamedVariants::Payload> items,
                        const std::optional<NameIn::Payload>& names) {
  if (names && names->index() == 1) refuse_names();
  const std::string* prefix = names ? &std::get<0>(*names) : nullptr;
  Batch batch;
  batch.reserve(items.size());
  for (auto& item : items) {
    const std::size_t i = batch.size();
    switch (item.index()) {
      case 0: {
        auto& [name, cell] = std::get<0>(item);
        batch.push_back({std::move(cell), prefix != nullptr ? *prefix + "_" + name : std::move(name)});
        break;
      }
      case 1: {
        auto& [cell, name] = std::get<1>(item);
        batch.push_back({std::move(cell), prefix != nullptr ? *prefix + "_" + name : std::move(name)});
        break;
      }
      default: {
        std::optional<std::string> name;
        if (prefix != nullptr) name = *prefix + "_" + std::to_string(i);
        batch.push_back({std::move(std::get<2>(item)), std::move(name)});
        break;
      }
    }
  }
  return batch;
}

Batch make_batch(ConstraintsIn::Payload constraints, std::optional<NameIn::Payload> names) {
  switch (constraints.index()) {
    case ConstraintsIn::kArray: return array_batch(std::get<ConstraintsIn::kArray>(constraints).get(), names);
    case ConstraintsIn::kCollection: return collection_batch(std::get<ConstraintsIn::kCollection>(constraints), names);
    case ConstraintsIn::kConstraints:
      return constraints_batch(std::move(std::get<ConstraintsIn::kConstraints>(constraints)), names);
    default: return named_items_batch(std::move(std::get<ConstraintsIn::kNamedItems>(constraints)), names);
  }
}

}  // namespace

std::string add_constraint(CollectionContent& target, const ConstraintCell& constraint, std::optional<std::string> name) {
  // The read guard is a temporary that ends with this statement, so the source's lock is not held
  // when the target is locked below.
  tessaro_core::Constraint copy(*constraint.read());
  check_entering(copy, target.entry_environment());
  return target.write()->add_constraint(std::move(copy), std::move(name));
}

std::vector<std::string> add_constraints(CollectionContent& target, ConstraintsIn::Payload constraints,
                                         std::optional<NameIn::Payload> names) {
  Batch batch = make_batch(std::move(constraints), std::move(names));
  // Fetched once for the whole batch; for a view this takes the model's read lock, so it has to
  // precede the write lock below.
  const std::optional<tessaro_core::ArcEnv> env = target.entry_environment();
  for (BatchItem& item : batch) {
    // Only cells still need copying; items from collection_batch already hold a constraint and go
    // straight to the check.
    if (item.constraint.index() == 0) {
      item.constraint = tessaro_core::Constraint(*std::get<0>(item.constraint).read());
    }
    check_entering(std::get<1>(item.constraint), env);
  }
  std::vector<std::string> keys;
  keys.reserve(batch.size());
  // One guard spans all the additions, so no other user of this lock gets in between two items of
  // the batch. It is released on return or when an addition throws.
  const CollWrite collection = target.write();
  for (BatchItem& item : batch) {
    keys.push_back(collection->add_constraint(std::move(std::get<1>(item.constraint)), std::move(item.name)));
  }
  return keys;
}

}  // namespace tessaro_python::collection
