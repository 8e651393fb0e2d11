// The active environment: one slot per thread, filled by `with env:` and read by the constructors
// that are given no environment. No stack: a second environment cannot be entered while one is
// active, and leaving any block empties the slot.
#pragma once

#include <optional>

#include "core/environment.hpp"

namespace tessaro_python::environment {

// Fills the slot with a new reference to `env`; PyMultipleActiveEnvironmentsError "multiple
// active environments are not allowed" when it is filled already (the slot then keeps its
// environment).
void set_active_environment(const tessaro_core::ArcEnv& env);

// A new reference to the active environment, if any.
std::optional<tessaro_core::ArcEnv> find_active_environment();

// The same; PyNoActiveEnvironmentFoundError "no active environment found." when none is active.
tessaro_core::ArcEnv get_active_environment();

// Empties the slot, whichever environment it held, if any.
void clear_active_environment() noexcept;

}  // namespace tessaro_python::environment
