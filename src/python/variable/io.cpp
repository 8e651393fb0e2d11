// str(x): 'x: Binary', 'z: Integer(lower=0, upper=10)'; repr(x): 'Variable(name="x", ...)'.
#include "python/frame/bind.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::variable {
namespace {

const frame::Block<PyVariable, frame::Str, frame::Repr> io_block;

}  // namespace
}  // namespace tessaro_python::variable
