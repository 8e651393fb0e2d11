// `PyVariable`: the Python handle of one variable, (environment handle, variable id). The object
// holds no copy of the variable: every member reads it from the environment, and a handle whose
// variable was removed fails with PyVariableNotExistingError.
#pragma once

#include <type_traits>

#include "core/var_ref.hpp"
#include "python/frame/object.hpp"
#include "python/frame/to_python.hpp"
#include "python/frame/text_slots.hpp"
#include "types/enums.hpp"

namespace tessaro_python::variable {

// Refuses InvertedBinary as the type of a variable made directly (UnsupportedOperation, pointing
// to `.inv` and `~`): such a variable is made from its partner. Every other type passes.
void refuse_inverted_binary(tessaro_types::Vtype vtype);

struct PyVariable : frame::ClassDef<PyVariable, "PyVariable", frame::kGuarded> {
  using Constructor = frame::Def<"PyVariable(name, vtype, bounds=None, env=None)">;
  using Content = tessaro_core::VarRef;
  // The handle never changes: no borrow flag, so that reading a variable operand costs nothing.
  static constexpr bool read_only = true;

  // str() and repr() check that the variable exists; the printer reads it from the environment.
  static frame::Unlocked<Content> printable(const Content& var) {
    var.check_living();
    return frame::Unlocked<Content>(var);
  }
};

}  // namespace tessaro_python::variable

// A variable comes back as a PyVariable (a linear term's object holds one too); the other contents
// name their class through the module's class list (python/classes.hpp).
template <>
struct tessaro_python::frame::ClassOf<tessaro_core::VarRef> : std::type_identity<variable::PyVariable> {};
