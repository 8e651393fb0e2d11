// Reading a collection (for a view: the model's current constraints): lookup by key, length,
// membership, iteration, the distinct comparators, and the two equalities. Results are copies,
// made under the read lock; their Python objects are made after it is released.
#include <optional>
#include <string_view>
#include <vector>

#include "python/args/collection.hpp"
#include "python/args/elementary.hpp"
#include "python/classes.hpp"
#include "python/collection/collection.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/compare.hpp"
#include "python/types/enums.hpp"
#include "python/frame/into_python.hpp"

namespace tessaro_python::collection {
namespace {

using tessaro_core::Comparator;

// A copy of the constraint under `key`, in a cell of its own.
ConstraintCell get(const CollectionContent& content, std::string_view key) {
  return ConstraintCell(content.read()->get(key));
}

std::size_t length(const CollectionContent& content) { return content.read()->size(); }

// `item in collection`: for a str, whether a constraint is held under that key. Any other object
// gets the answer of the iteration, as a collection without this slot gives: a (key, constraint)
// pair of the collection is in it.
int contains(PyObject* self, PyObject* item) {
  if (!PyUnicode_Check(item)) return static_cast<int>(frame::python_code::sequence_iter_search(self, item, PY_ITERSEARCH_CONTAINS));
  std::optional<std::string_view> key;
  if (!args::StrView::extract(item, key)) return -1;
  frame::Borrow borrow;
  const CollectionContent* content = frame::Class<PyConstraintCollection>::extract_ref(self, borrow);
  if (content == nullptr) return -1;
  return content->read()->contains(*key) ? 1 : 0;
}

// The (key, constraint) pairs as they are now, each constraint a copy in a cell of its own.
ItemList items(const CollectionContent& content) {
  ItemList list;
  const CollRead collection = content.read();
  list.items.reserve(collection->size());
  for (const auto& [key, constraint] : *collection) list.items.emplace_back(key, ConstraintCell(constraint));
  return list;
}

// The distinct comparators as `PyComparator` values, in order of first appearance.
std::vector<Comparator> ctypes(const CollectionContent& content) { return content.read()->ctypes(); }

// Both collections under their read locks, self's first; shared locks, so two views of one model
// (one lock) are read together as well.
template <class Compare>
bool compare(const CollectionContent& mine, const CollectionContent& other, Compare&& compare) {
  const CollRead a = mine.read();
  const CollRead b = other.read();
  return compare(*a, *b);
}

bool equal_contents(const CollectionContent& mine, const CollectionContent& other) {
  return compare(mine, other, [](const ConstraintCollection& x, const ConstraintCollection& y) {
    return x.equal_contents(y);
  });
}

bool structurally_equal(const CollectionContent& mine, const CollectionContent& other) {
  return compare(mine, other, [](const ConstraintCollection& x, const ConstraintCollection& y) { return x == y; });
}

const frame::Block<PyConstraintCollection,
                   frame::Method<"items($self)", &items>,
                   frame::Method<"get($self, key)", &get, args::StrView>,
                   frame::Method<"ctypes($self)", &ctypes>,
                   frame::Method<"equal_contents($self, other)", &equal_contents, args::PyColArg>,
                   frame::Slot<Py_mp_subscript, &get, frame::Arg<"key", args::StrView>>,
                   frame::Slot<Py_mp_length, &length>,
                   frame::Slot<Py_sq_contains, &contains>,
                   frame::Slot<Py_tp_iter, &items>,
                   frame::Slot<Py_tp_richcompare,
                               &frame::rich_compare<
                                   &frame::equality<PyConstraintCollection, args::PyColArg, &structurally_equal>>>>
    access_block;

}  // namespace
}  // namespace tessaro_python::collection
