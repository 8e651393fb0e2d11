// A variable travels as the pair (its id, a capsule "builtins.capsule.PyVar" of its environment).
// Neither direction checks that the variable exists: its first use does.
#include <cstdint>
#include <limits>

#include "python/ffi/capsule_members.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::ffi {
namespace {

constexpr const char* kVarTag = "builtins.capsule.PyVar";

// A variable id as the interpreter's integer conversion reads it, within 0 to 4294967295.
struct VarIdArg {
  using Payload = tessaro_core::VarId;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    const long long value = PyLong_AsLongLong(object);
    if (value == -1 && PyErr_Occurred()) return false;
    if (value < 0 || value > std::numeric_limits<Payload>::max()) {
      PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
      return false;
    }
    out.emplace(static_cast<Payload>(value));
    return true;
  }
};

PyObject* to_capsule(PyObject* self) {
  frame::SharedRef<variable::PyVariable> var(self);
  if (!var) return nullptr;
  frame::PyRef id = frame::PyRef::steal(PyLong_FromUnsignedLong(var->id()));
  if (!id) return nullptr;
  frame::PyRef capsule = frame::PyRef::steal(make_capsule(var->env(), kVarTag));
  if (!capsule) return nullptr;
  return PyTuple_Pack(2, id.get(), capsule.get());
}

constinit frame::Signature<1> from_capsule_signature{"PyVariable", "_from_capsule", {"capsule"}, 1};

PyObject* from_capsule(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!from_capsule_signature.match(args, nargs, kwnames, a)) return nullptr;
  std::optional<std::pair<tessaro_core::VarId, frame::PyRef>> pair;
  if (!frame::convert<args::Pair<VarIdArg, Capsule>>("capsule", a[0], pair)) return nullptr;
  std::optional<tessaro_core::ArcEnv> env = read_capsule<tessaro_core::ArcEnv>(pair->second.get(), kVarTag);
  if (!env) return nullptr;
  return frame::Class<variable::PyVariable>::create(tessaro_core::VarRef(std::move(*env), pair->first));
}

const frame::MemberEntry capsule_members[] = {
    frame::method<&to_capsule>("_to_capsule", kToCapsuleDoc),
    frame::static_method<&from_capsule>("_from_capsule", kFromCapsuleDoc),
};
frame::MemberBlock capsule_block{variable::PyVariable::state(), capsule_members, {}, frame::Guard::Always};

}  // namespace
}  // namespace tessaro_python::ffi
