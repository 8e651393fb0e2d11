// str() and repr() of a constraint: the same plain text, 'x + 2 y <= 5'.
#include "python/constraint/constraint.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::constraint {
namespace {

const frame::Block<PyConstraint, frame::Str, frame::Repr> io_block;

}  // namespace
}  // namespace tessaro_python::constraint
