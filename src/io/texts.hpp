// Plain and debug texts of the library objects, as str() and repr() show them.
#pragma once

#include <string>

#include "core/constraint_collection.hpp"
#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/solution/timing.hpp"
#include "core/var_ref.hpp"
#include "types/bounds.hpp"

namespace tessaro_io {

using namespace tessaro_core;

// The algebraic form: 'x^2 + 2 x y - z + 3', "0" when empty. VariableNotExisting for a term
// over a removed variable.
std::string write_expression_text(const Expression& expression);

// 'x + 2 y <= 5'
std::string constraint_text(const Constraint& constraint);
// "{}", '{c0: x <= 1}', or one indented row per constraint.
std::string collection_text(const ConstraintCollection& collection);
// 'Environment 3\n  x, y, ~x'
std::string environment_text(const Environment& env);
// The structure debug form: Environment { id: .., variables: {..}, lookup: {..}, next_idx: .. }
std::string environment_debug_text(const Environment& env);
// 'x: Binary', 'z: Integer(lower=0, upper=10)', or "<deleted>".
std::string variable_text(const VarRef& var);
// 'Variable(name="x", vtype=Binary, id=0, env=3)' or 'DeletedVariable(id=5, env=3)'.
std::string variable_debug_text(const VarRef& var);
// 'Bounds(lower=0, upper=Unbounded)': a zero of either sign prints "0".
std::string bounds_text(const tessaro_types::Bounds& bounds);
// 'Bounds(lower=None, upper=5)' and 'LazyBounds(lower=None, upper=5)': sides as given.
std::string lazy_bounds_text(const tessaro_types::LazyBounds& bounds);
std::string lazy_bounds_debug_text(const tessaro_types::LazyBounds& bounds);
// 'Timing(start=2024-05-01T12:30:05.25Z, stop=..., qpu=None)'; a time outside the years 0 to 9999
// is refused with a Formatter error.
std::string timing_text(const solution::Timing& timing);
// RFC 3339 in UTC, fractional seconds without trailing zeros.
std::string rfc3339(const solution::WallTime& time);

}  // namespace tessaro_io
