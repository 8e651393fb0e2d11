// The members of `PyModelMetadata`: the constructor, item access, assignment and deletion by
// method and by subscript, membership, length, `to_dict` and the text. A missing key is never an
// error: reading gives None and deleting does nothing. A key that is not a str is a TypeError
// naming `key`, membership included.
//
// Each member takes the map's lock once. Values leave the map as new references (reads) or as
// released references (replacement and removal) that are dropped after the lock and the object's
// borrow are released, since dropping one may run a finaliser that uses this very map.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "python/args/elementary.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/py_ref.hpp"
#include "python/metadata/metadata.hpp"

namespace tessaro_python::metadata {

int PyModelMetadata::traverse(const Content& metadata, frame::Visitor visit) noexcept {
  return metadata.visit_sole([&](const MetadataMap& map) {
    for (const auto& entry : map.entries) {
      if (int stop = visit(entry.second.get())) return stop;
    }
    return 0;
  });
}

namespace {

using Content = PyModelMetadata::Content;
using Key = frame::Arg<"key", args::StrView>;

// ---- reads ------------------------------------------------------------------------------------

// The stored object (a new reference), or None.
PyObject* get_item(const Content& metadata, std::string_view key) {
  const auto map = metadata.read();
  const auto found = map->entries.find(key);
  if (found == map->entries.end()) Py_RETURN_NONE;
  return Py_NewRef(found->second.get());
}

bool contains(const Content& metadata, std::string_view key) { return metadata.read()->entries.contains(key); }

std::size_t length(const Content& metadata) { return metadata.read()->entries.size(); }

// The entries as they are now.
Entries snapshot(const Content& metadata) {
  Entries entries;
  const auto map = metadata.read();
  entries.reserve(map->entries.size());
  for (const auto& [key, value] : map->entries) entries.emplace_back(key, frame::PyRef::borrow(value.get()));
  return entries;
}

// A new dict in the map's order, holding the stored objects themselves, made once the object's
// borrow has ended.
auto to_dict(const Content& metadata) {
  return [entries = snapshot(metadata)]() mutable { return frame::dict_of(std::move(entries)); };
}

// str() of the values runs once the lock and the borrow are released, on a snapshot.
auto text(const Content& metadata) {
  return [entries = snapshot(metadata)] { return metadata_text(entries); };
}

// ---- changes ----------------------------------------------------------------------------------

// None, with the value taken out of the map released once the lock and the object's borrow are.
auto releasing(frame::PyRef taken) {
  return [taken = std::move(taken)]() -> PyObject* { Py_RETURN_NONE; };
}

// Sets the entry, or replaces its value.
auto set_item(Content& metadata, std::string_view key, PyObject* value) {
  frame::PyRef replaced;
  {
    const auto map = metadata.write();
    auto slot = map->entries.try_emplace(std::string(key)).first;
    replaced = std::exchange(slot.value(), frame::PyRef::borrow(value));
  }
  return releasing(std::move(replaced));
}

// Removes the entry if there is one.
auto del_item(Content& metadata, std::string_view key) {
  frame::PyRef removed;
  {
    const auto map = metadata.write();
    auto found = map->entries.find(key);
    if (found != map->entries.end()) {
      removed = std::move(found.value());
      map->entries.erase(found);
    }
  }
  return releasing(std::move(removed));
}

// `md[key] = value` and `del md[key]`.
auto assign_subscript(Content& metadata, std::string_view key, std::optional<PyObject*> value) {
  return value ? set_item(metadata, key, *value) : del_item(metadata, key);
}

// ---- members ----------------------------------------------------------------------------------

const frame::Block<PyModelMetadata,
                   frame::Constructor<&PyModelMetadata::empty>,
                   frame::Method<"get_item($self, key)", &get_item, args::StrView>,
                   frame::Method<"set_item($self, key, value)", &set_item, args::StrView, frame::Object>,
                   frame::Method<"del_item($self, key)", &del_item, args::StrView>,
                   frame::Method<"to_dict($self)", &to_dict>,
                   frame::Slot<Py_mp_length, &length>,
                   frame::Slot<Py_sq_contains, &contains, Key>,
                   frame::Slot<Py_mp_subscript, &get_item, Key>,
                   frame::Slot<Py_tp_str, &text>,
                   frame::Slot<Py_tp_repr, &text>,
                   frame::Slot<Py_mp_ass_subscript, &assign_subscript, Key, frame::Object>>
    block;

}  // namespace
}  // namespace tessaro_python::metadata
