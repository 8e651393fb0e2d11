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
#include "python/frame/arguments.hpp"
#include "python/frame/converter.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/text_slots.hpp"
#include "python/metadata/metadata.hpp"

namespace tessaro_python::metadata {
namespace {

using Metadata = frame::Class<PyModelMetadata>;
using Content = PyModelMetadata::Content;

bool convert_key(PyObject* object, std::optional<std::string_view>& key) {
  return frame::convert<args::StrView>("key", object, key);
}

// ---- reads ------------------------------------------------------------------------------------

// The stored object (a new reference), or None.
PyObject* find(PyObject* self, PyObject* key_object) {
  frame::SharedRef<PyModelMetadata> metadata(self);
  if (!metadata) return nullptr;
  std::optional<std::string_view> key;
  if (!convert_key(key_object, key)) return nullptr;
  const auto map = metadata->read();
  const auto found = map->entries.find(*key);
  if (found == map->entries.end()) Py_RETURN_NONE;
  return Py_NewRef(found->second.get());
}

// The entries as they are now, or empty with the error set.
std::optional<Entries> snapshot(PyObject* self) {
  frame::SharedRef<PyModelMetadata> metadata(self);
  if (!metadata) return std::nullopt;
  Entries entries;
  const auto map = metadata->read();
  entries.reserve(map->entries.size());
  for (const auto& [key, value] : map->entries) entries.emplace_back(key, frame::PyRef::borrow(value.get()));
  return entries;
}

// ---- changes ----------------------------------------------------------------------------------

// Runs `edit(map, key)` under the write lock, the object borrowed exclusively. The reference it
// returns (a value taken out of the map) is dropped after the lock and the borrow are released.
// 0, or -1 with the error set.
template <class Edit>
int change(PyObject* self, PyObject* key_object, Edit&& edit) {
  frame::PyRef released;  // dropped last
  frame::Borrow borrow;
  Content* metadata = Metadata::extract_ref_mut(self, borrow);
  if (metadata == nullptr) return -1;
  std::optional<std::string_view> key;
  if (!convert_key(key_object, key)) return -1;
  released = edit(*metadata->write(), *key);
  borrow.release();
  return 0;
}

// Sets the entry, or replaces its value.
int store(PyObject* self, PyObject* key_object, PyObject* value) {
  return change(self, key_object, [&](MetadataMap& map, std::string_view key) {
    auto slot = map.entries.try_emplace(std::string(key)).first;
    return std::exchange(slot.value(), frame::PyRef::borrow(value));
  });
}

// Removes the entry if there is one.
int remove(PyObject* self, PyObject* key_object) {
  return change(self, key_object, [](MetadataMap& map, std::string_view key) {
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

constinit frame::Signature<1> get_item_signature{"PyModelMetadata", "get_item", {"key"}, 1};
constinit frame::Signature<2> set_item_signature{"PyModelMetadata", "set_item", {"key", "value"}, 2};
constinit frame::Signature<1> del_item_signature{"PyModelMetadata", "del_item", {"key"}, 1};
constinit frame::Signature<0> new_signature{"PyModelMetadata", "__new__", {}, 0};

PyObject* get_item(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!get_item_signature.match(args, nargs, kwnames, a)) return nullptr;
  return find(self, a[0]);
}

PyObject* set_item(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<2>::Arguments a;
  if (!set_item_signature.match(args, nargs, kwnames, a)) return nullptr;
  if (store(self, a[0], a[1]) < 0) return nullptr;
  Py_RETURN_NONE;
}

PyObject* del_item(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!del_item_signature.match(args, nargs, kwnames, a)) return nullptr;
  if (remove(self, a[0]) < 0) return nullptr;
  Py_RETURN_NONE;
}

// A new dict in the map's order, holding the stored objects themselves.
PyObject* to_dict(PyObject* self) {
  const std::optional<Entries> entries = snapshot(self);
  if (!entries) return nullptr;
  frame::PyRef dict = frame::PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [key, value] : *entries) {
    frame::PyRef text = frame::PyRef::steal(frame::new_str(key));
    if (!text || PyDict_SetItem(dict.get(), text.get(), value.get()) < 0) return nullptr;
  }
  return dict.release();
}

PyObject* new_metadata(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  frame::Signature<0>::Arguments a;
  if (!new_signature.match(args, kwargs, a)) return nullptr;
  return Metadata::create_of_type(PyModelMetadata::empty(), type);
}

std::optional<std::size_t> length(PyObject* self) {
  frame::SharedRef<PyModelMetadata> metadata(self);
  if (!metadata) return std::nullopt;
  return metadata->read()->entries.size();
}

int contains(PyObject* self, PyObject* key_object) {
  frame::SharedRef<PyModelMetadata> metadata(self);
  if (!metadata) return -1;
  std::optional<std::string_view> key;
  if (!convert_key(key_object, key)) return -1;
  return metadata->read()->entries.contains(*key) ? 1 : 0;
}

// str() of the values runs after the lock is released, on a snapshot of the entries.
PyObject* text(PyObject* self) {
  const std::optional<Entries> entries = snapshot(self);
  if (!entries) return nullptr;
  return frame::new_str(metadata_text(*entries));
}

// `md[key] = value` and `del md[key]`.
template <bool G>
int assign_subscript(PyObject* self, PyObject* key, PyObject* value) noexcept {
  return frame::entry::call<G, int>(-1, [&] { return value == nullptr ? remove(self, key) : store(self, key, value); });
}

const frame::MemberEntry members[] = {
    frame::method<&get_item>("get_item", "get_item($self, key)\n--\n\n"),
    frame::method<&set_item>("set_item", "set_item($self, key, value)\n--\n\n"),
    frame::method<&del_item>("del_item", "del_item($self, key)\n--\n\n"),
    frame::method<&to_dict>("to_dict", "to_dict($self)\n--\n\n"),
};
const frame::SlotEntry slots[] = {
    frame::slot<Py_tp_new, &new_metadata>(),
    frame::slot<Py_mp_length, &length>(),
    frame::slot<Py_sq_contains, &contains>(),
    frame::slot<Py_mp_subscript, &find>(),
    frame::slot<Py_tp_str, &text>(),
    frame::slot<Py_tp_repr, &text>(),
    frame::slot_entry(Py_mp_ass_subscript, &assign_subscript<false>, &assign_subscript<true>),
};
frame::MemberBlock block{PyModelMetadata::state(), members, slots};

}  // namespace
}  // namespace tessaro_python::metadata
