// str() and repr() of a `PyModelSpecs` are one text:
// 'ModelSpecs(sense=Minimize, vtype=Binary | Integer, constraints=None, max_degree=2, ...)'.
#include <string>

#include "python/frame/bind.hpp"
#include "python/specs/specs.hpp"

namespace tessaro_python::specs {
namespace {

std::string text(const tessaro_types::Specs& specs) { return specs.plain_text(); }

const frame::Block<PyModelSpecs, frame::Slot<Py_tp_str, &text>, frame::Slot<Py_tp_repr, &text>> io_block;

}  // namespace
}  // namespace tessaro_python::specs
