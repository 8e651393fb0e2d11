// An expression travels as a capsule of its content's cell: "builtins.capsule.PyExprContent.Expr"
// for an expression of its own, "builtins.capsule.PyExprContent.Model" for a view of a model's
// objective. The object read back shares the cell.
#include "python/expression/expression.hpp"
#include "python/ffi/capsule_members.hpp"

namespace tessaro_python::ffi {
namespace {

ViewCapsuleMembers<expression::PyExpression, "builtins.capsule.PyExprContent.Expr",
                   "builtins.capsule.PyExprContent.Model">
    expression_capsule;

}  // namespace
}  // namespace tessaro_python::ffi
