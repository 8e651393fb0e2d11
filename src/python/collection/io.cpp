// str() of a collection (for a view: of the model's current constraints): "{}", '{c0: x <= 1}',
// or one indented row per constraint. A term over a removed variable raises
// PyVariableNotExistingError.
#include "python/collection/collection.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::collection {
namespace {

const frame::Block<PyConstraintCollection, frame::Str> io_block;

}  // namespace
}  // namespace tessaro_python::collection
