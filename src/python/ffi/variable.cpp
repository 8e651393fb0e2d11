// A variable travels as the pair (its id, a capsule "builtins.capsule.PyVar" of its environment).
// Neither direction checks that the variable exists: its first use does.
#include <cstdint>
#include <limits>

#include "python/ffi/capsule_members.hpp"
#include "python/frame/into_python.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::ffi {
namespace {

constexpr const char* kVarTag = "builtins.capsule.PyVar";

// A variable id as the interpreter's integer conversion reads it, within 0 to 4294967295.
struct VarIdArg {
  using Payload = tessaro_core::VarId;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    const long long value = frame::python_code::long_as_long_long(object);
    if (value == -1 && PyErr_Occurred()) return false;
    if (value < 0 || value > std::numeric_limits<Payload>::max()) {
      PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
      return false;
    }
    out.emplace(static_cast<Payload>(value));
    return true;
  }
};

std::pair<tessaro_core::VarId, frame::PyRef> to_capsule(const tessaro_core::VarRef& var) {
  return {var.id(), frame::PyRef::steal(make_capsule(var.env(), kVarTag))};
}

PyObject* from_capsule(std::pair<tessaro_core::VarId, frame::PyRef> pair) {
  std::optional<tessaro_core::ArcEnv> env = read_capsule<tessaro_core::ArcEnv>(pair.second.get(), kVarTag);
  if (!env) return nullptr;
  return frame::Class<variable::PyVariable>::create(tessaro_core::VarRef(std::move(*env), pair.first));
}

const CapsuleBlock<variable::PyVariable, &to_capsule, &from_capsule, args::Pair<VarIdArg, Capsule>> capsule_block{
    frame::Guard::Always};

}  // namespace
}  // namespace tessaro_python::ffi
