// `PyEnvironment()` and `PyEnvironment._from_ctx()`.
#include "python/classes.hpp"
#include "python/environment/active.hpp"
#include "python/environment/environment.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::environment {
namespace {

// A new, empty environment with a fresh id.
tessaro_core::ArcEnv new_environment() { return tessaro_core::ArcEnv(); }

// The active environment, shared.
tessaro_core::ArcEnv from_ctx() { return get_active_environment(); }

const frame::Block<PyEnvironment,
                   frame::Constructor<&new_environment>,
                   frame::Method<"_from_ctx($cls)", &from_ctx>>
    creation_block;

}  // namespace
}  // namespace tessaro_python::environment
