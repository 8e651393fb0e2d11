// str() and repr() of a constraint: the same plain text, 'x + 2 y <= 5'.
#include <string>

#include "io/texts.hpp"
#include "python/constraint/constraint.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::constraint {
namespace {

std::string text(const PyConstraint::Content& cell) { return tessaro_io::constraint_text(*cell.read()); }

const frame::Block<PyConstraint, frame::Slot<Py_tp_str, &text>, frame::Slot<Py_tp_repr, &text>> io_block;

}  // namespace
}  // namespace tessaro_python::constraint
