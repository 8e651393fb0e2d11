// str() of an expression: 'x^2 + 2 x y - z + 3' (for a view: of the model's current objective).
// A term over a variable that was removed raises PyVariableNotExistingError.
#include "python/expression/expression.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::expression {
namespace {

const frame::Block<PyExpression, frame::Str> io_block;

}  // namespace
}  // namespace tessaro_python::expression
