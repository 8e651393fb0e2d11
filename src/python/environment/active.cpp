#include "python/environment/active.hpp"

#include <utility>

#include "python/errors/python_exception.hpp"

namespace tessaro_python::environment {
namespace {

// Touched only for the instant of one operation, so nothing that could reach it again runs
// while it is in use. A thread that ends releases its reference.
thread_local std::optional<tessaro_core::ArcEnv> active;

}  // namespace

void set_active_environment(const tessaro_core::ArcEnv& env) {
  if (active) {
    throw errors::PythonException(errors::ExceptionClass::PyMultipleActiveEnvironmentsError,
                                  "multiple active environments are not allowed");
  }
  active = env;
}

std::optional<tessaro_core::ArcEnv> find_active_environment() { return active; }

tessaro_core::ArcEnv get_active_environment() {
  if (!active) {
    throw errors::PythonException(errors::ExceptionClass::PyNoActiveEnvironmentFoundError,
                                  "no active environment found.");
  }
  return *active;
}

void clear_active_environment() noexcept {
  // The environment may go with the last reference: the slot is empty before that happens.
  std::optional<tessaro_core::ArcEnv> released = std::exchange(active, std::nullopt);
}

}  // namespace tessaro_python::environment
