// A solution travels as a capsule of its shared cell: the object read back shares the solution.
#include "python/ffi/capsule_members.hpp"
#include "python/sol/sol.hpp"

namespace tessaro_python::ffi {
namespace {

CapsuleMembers<sol::PySolution, "builtins.capsule.PySolution"> solution_capsule;

}  // namespace
}  // namespace tessaro_python::ffi
