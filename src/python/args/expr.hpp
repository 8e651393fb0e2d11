#pragma once

#include "python/args/adapter.hpp"
#include "python/expression/expression.hpp"

namespace tessaro_python::args {

// An expression argument: yields a new handle to the expression's content (the same cell, no
// copy, no lock). An object borrowed exclusively (the receiver of an in-place operator) does not
// fit.
using PyExprArg = Adapter<expression::PyExpression, "_expr", "Expected (Py)Expression">;

}  // namespace tessaro_python::args
