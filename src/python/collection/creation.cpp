// `PyConstraintCollection()`: a new, empty collection of its own.
#include "python/collection/collection.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::collection {
namespace {

CollectionContent new_collection() { return CollectionContent(ConstraintCollection()); }

const frame::Block<PyConstraintCollection, frame::Constructor<&new_collection>> creation_block;

}  // namespace
}  // namespace tessaro_python::collection
