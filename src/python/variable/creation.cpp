// `PyVariable(name, vtype, bounds=None, env=None)` adds a new variable to an environment.
#include "error/error.hpp"
#include "python/args/bounds.hpp"
#include "python/args/elementary.hpp"
#include "python/args/env.hpp"
#include "python/environment/active.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/types/enums.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::variable {
namespace {

using tessaro_types::Vtype;

constexpr const char* kInvertedBinary =
    "cannot create an inverted binary variable directly. Use the '.inv` method or the '~' operator.";

constinit frame::Signature<4> new_signature{"PyVariable", "__new__", {"name", "vtype", "bounds", "env"}, 2};

PyObject* new_variable(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  frame::Signature<4>::Arguments a;
  if (!new_signature.match(args, kwargs, a)) return nullptr;
  std::optional<std::string_view> name;
  std::optional<Vtype> vtype;
  std::optional<bounds::PyBounds::Content> given_bounds;
  std::optional<tessaro_core::ArcEnv> env;
  if (!frame::convert<args::StrView>("name", a[0], name) ||
      !frame::convert<args::Instance<types::PyVtype>>("vtype", a[1], vtype) ||
      !frame::convert_or_none<args::PyBoundsArg>("bounds", a[2], given_bounds) ||
      !frame::convert_or_none<args::PyEnvArg>("env", a[3], env)) {
    return nullptr;
  }
  // Before the environment is looked for: this holds with no environment at hand too.
  if (*vtype == Vtype::InvertedBinary) {
    throw tessaro_error::TessaroError(tessaro_error::ErrorKind::UnsupportedOperation, kInvertedBinary);
  }
  tessaro_core::ArcEnv target = env ? std::move(*env) : environment::get_active_environment();
  // No bounds object and a bounds object with both sides not given differ: Binary and Spin
  // refuse the latter.
  std::optional<tessaro_types::LazyBounds> sides;
  if (given_bounds) sides = given_bounds->read()->sides();
  return frame::Class<PyVariable>::create_of_type(target.insert(*name, *vtype, sides), type);
}

const frame::SlotEntry creation_slots[] = {frame::slot<Py_tp_new, &new_variable>()};
frame::MemberBlock creation_block{PyVariable::state(), {}, creation_slots};

}  // namespace
}  // namespace tessaro_python::variable
