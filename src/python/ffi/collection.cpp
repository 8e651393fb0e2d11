// A collection travels as a capsule of its content's cell:
// "builtins.capsule.PyConstraintCollectionContent.Cc" for a collection of its own,
// "builtins.capsule.PyConstraintCollectionContent.Model" for a view of a model's constraints. The
// object read back shares the cell: a view stays a view of the same model.
#include "python/collection/collection.hpp"
#include "python/ffi/capsule_members.hpp"

namespace tessaro_python::ffi {
namespace {

ViewCapsuleMembers<collection::PyConstraintCollection,
                   "builtins.capsule.PyConstraintCollectionContent.Cc",
                   "builtins.capsule.PyConstraintCollectionContent.Model">
    collection_capsule;

}  // namespace
}  // namespace tessaro_python::ffi
