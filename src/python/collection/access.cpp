// Reading a collection (for a view: the model's current constraints): lookup by key, length,
// iteration, the distinct comparators, and the two equalities. Results are copies, made under the
// read lock; their Python objects are made after it is released.
#include <optional>
#include <string_view>
#include <vector>

#include "python/args/collection.hpp"
#include "python/args/elementary.hpp"
#include "python/collection/collection.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/compare.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/to_python.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::collection {
namespace {

using tessaro_core::Comparator;
using tessaro_core::Constraint;

constinit frame::Signature<1> get_signature{"PyConstraintCollection", "get", {"key"}, 1};
constinit frame::Signature<1> equal_contents_signature{"PyConstraintCollection", "equal_contents", {"other"}, 1};

// A new `PyConstraint` holding a copy of the constraint under `key`.
PyObject* lookup(PyObject* self, PyObject* key_object) {
  frame::SharedRef<PyConstraintCollection> content(self);
  if (!content) return nullptr;
  std::optional<std::string_view> key;
  if (!frame::convert<args::StrView>("key", key_object, key)) return nullptr;
  std::optional<Constraint> copy;
  {
    const CollRead collection = content->read();
    copy.emplace(collection->get(*key));
  }
  return constraint::new_constraint(std::move(*copy));
}

PyObject* get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!get_signature.match(args, nargs, kwnames, a)) return nullptr;
  return lookup(self, a[0]);
}

std::optional<std::size_t> length(PyObject* self) {
  frame::SharedRef<PyConstraintCollection> content(self);
  if (!content) return std::nullopt;
  return content->read()->size();
}

PyObject* items(PyObject* self) {
  frame::SharedRef<PyConstraintCollection> content(self);
  if (!content) return nullptr;
  return new_iterator(*content);
}

// The distinct comparators as `PyComparator` values, in order of first appearance.
PyObject* ctypes(PyObject* self) {
  frame::SharedRef<PyConstraintCollection> content(self);
  if (!content) return nullptr;
  const std::vector<Comparator> seen = content->read()->ctypes();
  return frame::list_of(seen, [](Comparator c) { return frame::Class<types::PyComparator>::create(c); });
}

// Both collections under their read locks, self's first; shared locks, so two views of one model
// (one lock) are read together as well.
template <class Compare>
bool compare(const CollectionContent& mine, const CollectionContent& other, Compare&& compare) {
  const CollRead a = mine.read();
  const CollRead b = other.read();
  return compare(*a, *b);
}

PyObject* equal_contents(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!equal_contents_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::SharedRef<PyConstraintCollection> content(self);
  if (!content) return nullptr;
  std::optional<CollectionContent> other;
  if (!frame::convert<args::PyColArg>("other", a[0], other)) return nullptr;
  return PyBool_FromLong(compare(*content, *other, [](const ConstraintCollection& x, const ConstraintCollection& y) {
    return x.equal_contents(y);
  }));
}

bool structurally_equal(const CollectionContent& mine, const CollectionContent& other) {
  return compare(mine, other, [](const ConstraintCollection& x, const ConstraintCollection& y) { return x == y; });
}

const frame::MemberEntry access_members[] = {
    frame::method<&items>("items", "items($self)\n--\n\n"),
    frame::method<&get>("get", "get($self, key)\n--\n\n"),
    frame::method<&ctypes>("ctypes", "ctypes($self)\n--\n\n"),
    frame::method<&equal_contents>("equal_contents", "equal_contents($self, other)\n--\n\n"),
};
const frame::SlotEntry access_slots[] = {
    frame::slot<Py_mp_subscript, &lookup>(),
    frame::slot<Py_mp_length, &length>(),
    frame::slot<Py_tp_iter, &items>(),
    frame::slot<Py_tp_richcompare,
                &frame::rich_compare<&frame::equality<PyConstraintCollection, args::PyColArg, &structurally_equal>>>(),
};
frame::MemberBlock access_block{PyConstraintCollection::state(), access_members, access_slots};

}  // namespace
}  // namespace tessaro_python::collection
