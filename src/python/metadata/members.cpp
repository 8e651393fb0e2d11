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

using Metadata = frame::Class<PyModelMetadata>;
using Content = PyModelMetadata::Content;

bool convert_key(PyObject* object, std::optional<std::string_view>& key) {
  return frame::convert<args::StrView>("key", object, key);
}

// ---- reads ------------------------------------------------------------------------------------

// The stored object (a new reference), or None.
PyObject* get_item(const Content& metadata, std::string_view key) {
  const auto map = metadata.read();
  const auto found = map->entries.find(key);
  if (found == map->entries.end()) Py_RETURN_NONE;
  return Py_NewRef(found->second.get());
}

// The entries of the object as they are now, the object's borrow ended: what runs on them may use
// the map.
Entries snapshot(PyObject* self) {
  frame::SharedRef<PyModelMetadata> metadata(self);
  if (!metadata) errors::throw_pending();
  Entries entries;
  const auto map = metadata->read();
  entries.reserve(map->entries.size());
  for (const auto& [key, value] : map->entries) entries.emplace_back(key, frame::PyRef::borrow(value.get()));
  return entries;
}

// ---- changes ----------------------------------------------------------------------------------

// Runs `edit(map)` under the write lock, the object borrowed exclusively. The reference it returns
// (a value taken out of the map) is dropped after the lock and the borrow are released.
template <class Edit>
void change(PyObject* self, Edit&& edit) {
  frame::PyRef released;  // dropped last
  frame::Borrow borrow;
  Content* metadata = Metadata::extract_ref_mut(self, borrow);
  if (metadata == nullptr) errors::throw_pending();
  released = edit(*metadata->write());
}

// Sets the entry, or replaces its value.
void set_item(PyObject* self, std::string_view key, PyObject* value) {
  change(self, [&](MetadataMap& map) {
    auto slot = map.entries.try_emplace(std::string(key)).first;
    return std::exchange(slot.value(), frame::PyRef::borrow(value));
  });
}

// Removes the entry if there is one.
void del_item(PyObject* self, std::string_view key) {
  change(self, [&](MetadataMap& map) {
    frame::PyRef removed;
    auto found = map.entries.find(key);
    if (found != map.entries.end()) {
      removed = std::move(found.value());
      map.entries.erase(found);
    }
    return removed;
  });
}

// ---- members ----------------------------------------------------------------------------------

// A new dict in the map's order, holding the stored objects themselves.
PyObject* to_dict(PyObject* self) { return frame::dict_of(snapshot(self)); }

PyObject* subscript(PyObject* self, PyObject* key_object) {
  std::optional<std::string_view> key;
  if (!convert_key(key_object, key)) return nullptr;
  frame::SharedRef<PyModelMetadata> metadata(self);
  if (!metadata) return nullptr;
  return get_item(*metadata, *key);
}

std::optional<std::size_t> length(PyObject* self) {
  frame::SharedRef<PyModelMetadata> metadata(self);
  if (!metadata) return std::nullopt;
  return metadata->read()->entries.size();
}

int contains(PyObject* self, PyObject* key_object) {
  std::optional<std::string_view> key;
  if (!convert_key(key_object, key)) return -1;
  frame::SharedRef<PyModelMetadata> metadata(self);
  if (!metadata) return -1;
  return metadata->read()->entries.contains(*key) ? 1 : 0;
}

// str() of the values runs after the lock and the borrow are released, on a snapshot of the
// entries.
PyObject* text(PyObject* self) { return frame::new_str(metadata_text(snapshot(self))); }

// `md[key] = value` and `del md[key]`.
template <bool G>
int assign_subscript(PyObject* self, PyObject* key_object, PyObject* value) noexcept {
  return frame::entry::call<G, int>(-1, [&] {
    std::optional<std::string_view> key;
    if (!convert_key(key_object, key)) return -1;
    if (value == nullptr) {
      del_item(self, *key);
    } else {
      set_item(self, *key, value);
    }
    return 0;
  });
}

// The subscript assignment slot, which deletes as well (`frame::Slot` refuses deletion).
struct AssignSubscript {
  static constexpr bool is_slot = true;
  template <class D>
  static frame::SlotEntry entry() noexcept {
    return frame::slot_entry(Py_mp_ass_subscript, &assign_subscript<false>, &assign_subscript<true>);
  }
};

const frame::Block<PyModelMetadata,
                   frame::Constructor<&PyModelMetadata::empty>,
                   frame::Method<"get_item($self, key)", &get_item, args::StrView>,
                   frame::Method<"set_item($self, key, value)", &set_item, args::StrView, frame::Object>,
                   frame::Method<"del_item($self, key)", &del_item, args::StrView>,
                   frame::Method<"to_dict($self)", &to_dict>,
                   frame::Slot<Py_mp_length, &length>,
                   frame::Slot<Py_sq_contains, &contains>,
                   frame::Slot<Py_mp_subscript, &subscript>,
                   frame::Slot<Py_tp_str, &text>,
                   frame::Slot<Py_tp_repr, &text>,
                   AssignSubscript>
    block;

}  // namespace
}  // namespace tessaro_python::metadata
