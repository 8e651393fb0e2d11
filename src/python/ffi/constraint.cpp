// A constraint travels as a capsule of its cell: the object read back shares it.
#include "python/constraint/constraint.hpp"
#include "python/ffi/capsule_members.hpp"

namespace tessaro_python::ffi {
namespace {

CapsuleMembers<constraint::PyConstraint, "builtins.capsule.PyConstraint"> constraint_capsule;

}  // namespace
}  // namespace tessaro_python::ffi
