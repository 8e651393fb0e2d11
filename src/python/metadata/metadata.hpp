// `PyModelMetadata`: text keys to Python objects, for the Python users of a model. The library
// never sees it. An object holds one shared handle to the map; every holder of the handle (the
// model object, its `_metadata` objects, a model rebuilt from the model's capsule pair) sees the
// same entries.
//
// Values are held as they were given (no copy). No Python code runs while the map's lock is held:
// members take what they need out under the lock and call str() or release values after it, so
// that such code may use the same map through any object.
//
// What a model object needs of it:
//
//   PyModelMetadata::Content metadata = PyModelMetadata::empty();             // a new, empty map
//   frame::Class<PyModelMetadata>::create(metadata);                          // `_metadata`
//   args::Instance<PyModelMetadata>                                           // setting `_metadata`
//   ffi::make_capsule(metadata, metadata::kCapsuleName);                      // the pair's first item
//   ffi::read_capsule<PyModelMetadata::Content>(capsule, metadata::kCapsuleName);
//
// The last handle of a map releases its values: drop handles with the interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "core/table_hash.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/shared.hpp"
#include "python/frame/to_python.hpp"

namespace tessaro_python::metadata {

inline constexpr const char* kCapsuleName = "builtins.capsule.PyModelMetadata";

// The entries in the order their keys were first set, so that the text and `to_dict` are the same
// in every process.
struct MetadataMap {
  tsl::ordered_map<std::string, frame::PyRef, tessaro_core::StringHash, std::equal_to<>> entries;
};

// Keys and new references to the values, taken under the read lock.
using Entries = std::vector<std::pair<std::string, frame::PyRef>>;

struct PyModelMetadata : frame::ClassDef<PyModelMetadata, "PyModelMetadata", frame::kSubclassable> {
  using Constructor = frame::Def<"PyModelMetadata()">;
  using Content = frame::Shared<MetadataMap>;

  static Content empty() { return Content(MetadataMap{}); }

  // The collector's view (frame/collect.hpp), also of a model's map: the values, when the handle
  // is the map's only one; clearing puts a new, empty map in its place.
  static int traverse(const Content& metadata, frame::Visitor visit) noexcept;
  static Content clear(Content& metadata) { return std::exchange(metadata, empty()); }
};

// The map's text: "{'key': 'value', ...}" wrapped at 80 columns, each value written by its str().
std::string metadata_text(const Entries& entries);

}  // namespace tessaro_python::metadata
