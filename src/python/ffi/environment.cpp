// An environment travels as a capsule of its shared handle.
#include "python/environment/environment.hpp"
#include "python/ffi/capsule_members.hpp"

namespace tessaro_python::ffi {
namespace {

CapsuleMembers<environment::PyEnvironment, "builtins.capsule.PyEnvironment"> environment_capsule;

}  // namespace
}  // namespace tessaro_python::ffi
