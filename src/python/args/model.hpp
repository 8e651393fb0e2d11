#pragma once

#include "python/args/adapter.hpp"
#include "python/args/arg_union.hpp"
#include "python/args/elementary.hpp"
#include "python/args/expr.hpp"
#include "python/args/var.hpp"
#include "python/model/model.hpp"

namespace tessaro_python::args {

// A model argument: yields a copy of the model (a new cell on the same environment, with empty
// metadata), so that a member never changes a model passed to it.
using PyModelArg = Adapter<model::PyModel, "_m", "Expected (Py)Model", &model::clone_content>;

// A model argument read where it lies: the object's own model cell (and metadata handle), for a
// member that only reads the model under its read lock.
using PyModelRef = Adapter<model::PyModel, "_m", "Expected (Py)Model">;

// What `PyModel.substitute` puts in place of a variable: an expression, then a variable.
using ModelReplacement = ArgUnion<"Replacement", Alt<"Expr", PyExprArg>, Alt<"Var", PyVarArg>>;

// The shape of `PyModel.add_variables`: a sequence of sizes (not a str), then one size; a size
// is any unsigned 64-bit integer (a negative one raises the interpreter's OverflowError).
using Shape = ArgUnion<"Shape", Alt<"Tuple", Seq<U64>>, Alt<"Single", U64>>;

}  // namespace tessaro_python::args
