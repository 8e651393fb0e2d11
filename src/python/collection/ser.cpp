// A constraint collection to bytes and back: `encode`, `serialize`, `decode`, `deserialize`. A view
// writes its model's constraints; a decoded collection is always a collection of its own, never a
// view, whatever the bytes came from.
#include "python/args/ser.hpp"
#include "python/classes.hpp"
#include "python/collection/collection.hpp"
#include "serializer/encodables.hpp"

namespace tessaro_python::collection {
namespace {

struct Docs {
  static constexpr frame::FixedString encode =
      "Serialize the constraint collection to a binary blob.\n\nParameters\n----------\ncompress : bool, optional\n"
      "    Whether to compress the result. Default is True.\nlevel : int, optional\n    Compression level (0–3). "
      "Default is 3.\n\nReturns\n-------\nbytes\n    Encoded representation of the constraints.\n\nRaises\n------\n"
      "IOError\n    If serialization fails.";
  static constexpr frame::FixedString serialize = "Alias for `encode()`.\n\nSee `encode()` for details.";
  static constexpr frame::FixedString decode = "";
  static constexpr frame::FixedString deserialize = "Alias for `decode()`.\n\nSee `decode()` for usage.";
};

// Written under the content's read lock (for a view: the model's); read against the environment
// given, whose errors are raised before `data` is read.
const args::ByteMembers<
    PyConstraintCollection, Docs,
    &args::encode_read<&tessaro_serializer::encode_constraint_collection_into, CollectionContent>,
    &args::decode_on<CollectionContent, &tessaro_serializer::decode_constraint_collection>, args::BytesView,
    args::DecodeEnvData>
    ser_block;

}  // namespace
}  // namespace tessaro_python::collection
