// The comparisons `==`, `<=` and `>=` of expressions and variables, which build constraints.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/constraint.hpp"
#include "python/args/ops_other.hpp"

namespace tessaro_python::expression {

// `lhs (cmp) other` as a new `PyConstraint`; `other` is one operand, or (operand, name) naming the
// constraint. NotImplemented when it fits neither; with `refuse_variable`, a variable operand
// raises PyTessaroError (the `==` of variables).
PyObject* constraint_from(const args::OpsOther::Payload& lhs, PyObject* other, tessaro_core::Comparator cmp,
                          bool refuse_variable = false);

}  // namespace tessaro_python::expression
