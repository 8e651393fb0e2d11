#pragma once

#include "python/args/arg_union.hpp"
#include "python/args/expr.hpp"
#include "python/args/var.hpp"

namespace tessaro_python::args {

// What `PyExpression.substitute` puts in place of a variable: a variable, then an expression.
using Replacement = ArgUnion<"Replacement", Alt<"Var", PyVarArg>, Alt<"Expr", PyExprArg>>;

}  // namespace tessaro_python::args
