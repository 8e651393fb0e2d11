// `with env:` makes the environment the active one of the thread for the block.
#include "python/environment/active.hpp"
#include "python/environment/environment.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::environment {
namespace {

// The `with` target: a new object on the same environment.
PyObject* enter_block(const tessaro_core::ArcEnv& env) {
  // Made first, so that a failure to make it cannot leave the slot filled.
  frame::PyRef target = frame::PyRef::steal(frame::Class<PyEnvironment>::create(env));
  if (!target) return nullptr;
  set_active_environment(env);
  return target.release();
}

// Empties the slot whichever environment is active; returns None, so an exception of the block
// is not suppressed.
void exit_block(const tessaro_core::ArcEnv&, PyObject*, PyObject*, PyObject*) { clear_active_environment(); }

const frame::Block<PyEnvironment,
                   frame::Method<"__enter__($self)", &enter_block>,
                   frame::Method<"__exit__($self, _exc_type, _exc_value, _traceback)", &exit_block, frame::Object,
                                 frame::Object, frame::Object>>
    context_block;

}  // namespace
}  // namespace tessaro_python::environment
