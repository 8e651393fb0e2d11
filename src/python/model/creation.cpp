// `PyModel(name, sense, env)`: all three must be passed. None names the model "unnamed"; an `env`
// of None takes the active environment, or else a new one (unlike the other constructors, no
// missing environment is an error here).
#include <optional>
#include <string>
#include <utility>

#include "python/args/elementary.hpp"
#include "python/args/env.hpp"
#include "python/environment/active.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/model/model.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::model {
namespace {

constinit frame::Signature<3> new_signature{"PyModel", "__new__", {"name", "sense", "env"}, 3};

PyObject* new_object(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  frame::Signature<3>::Arguments a;
  if (!new_signature.match(args, kwargs, a)) return nullptr;
  std::optional<std::string> name;
  std::optional<tessaro_types::Sense> sense;
  std::optional<tessaro_core::ArcEnv> env;
  if (!frame::convert_or_none<args::Str>("name", a[0], name) ||
      !frame::convert<args::Instance<types::PySense>>("sense", a[1], sense) ||
      !frame::convert_or_none<args::PyEnvArg>("env", a[2], env)) {
    return nullptr;
  }
  if (!env) env = environment::find_active_environment();
  if (!env) env.emplace();
  Model model(std::move(name), *sense, std::move(*env));
  return frame::Class<PyModel>::create_of_type(content_of(std::move(model)), type);
}

const frame::SlotEntry creation_slots[] = {frame::slot<Py_tp_new, &new_object>()};
frame::MemberBlock creation_block{PyModel::state(), {}, creation_slots};

}  // namespace
}  // namespace tessaro_python::model
