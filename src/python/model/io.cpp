// str() of a model is its LP-like listing, wrapped at 80 columns; repr() its one-line field list.
// A term over a removed variable raises PyVariableNotExistingError.
#include "python/frame/bind.hpp"
#include "python/model/model.hpp"

namespace tessaro_python::model {
namespace {

const frame::Block<PyModel, frame::Str, frame::Repr> io_block;

}  // namespace
}  // namespace tessaro_python::model
