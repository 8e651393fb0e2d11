// `PyConstraint`: the Python class of one constraint. An object holds a shared handle to a cell of
// its own; only an object rebuilt from its capsule shares it.
#pragma once

#include <optional>
#include <string>
#include <type_traits>

#include "core/constraint.hpp"
#include "python/args/ops_other.hpp"
#include "python/frame/object.hpp"
#include "python/frame/shared.hpp"
#include "python/frame/to_python.hpp"

namespace tessaro_python::constraint {

struct PyConstraint : frame::ClassDef<PyConstraint, "PyConstraint", frame::kSubclassableGuarded> {
  using Constructor = frame::Def<"PyConstraint(lhs, rhs, cmp, name=None)">;
  using Content = frame::Shared<tessaro_core::Constraint>;
};

// The constraint `lhs - rhs (cmp) 0`, the constant of the difference moved to the right-hand side,
// named `name` or automatically. The two sides are combined before the name is checked; two
// numbers are refused before anything else.
tessaro_core::Constraint make_constraint(const args::OpsOther::Payload& lhs, const args::OpsOther::Payload& rhs,
                                         tessaro_core::Comparator cmp, std::optional<std::string> name);

// A new `PyConstraint` (the class itself) holding `constraint` in a new cell; null with the error
// set.
PyObject* new_constraint(tessaro_core::Constraint constraint);

}  // namespace tessaro_python::constraint
