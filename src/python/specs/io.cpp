// str() and repr() of a `PyModelSpecs` are one text:
// 'ModelSpecs(sense=Minimize, vtype=Binary | Integer, constraints=None, max_degree=2, ...)'.
#include "python/frame/bind.hpp"
#include "python/specs/specs.hpp"

namespace tessaro_python::specs {
namespace {

const frame::Block<PyModelSpecs, frame::Str, frame::Repr> io_block;

}  // namespace
}  // namespace tessaro_python::specs
