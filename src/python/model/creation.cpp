// `PyModel(name, sense, env)`: all three must be passed. None names the model "unnamed"; an `env`
// of None takes the active environment, or else a new one (unlike the other constructors, no
// missing environment is an error here).
#include <optional>
#include <string>
#include <utility>

#include "python/args/elementary.hpp"
#include "python/args/env.hpp"
#include "python/environment/active.hpp"
#include "python/frame/bind.hpp"
#include "python/model/model.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::model {
namespace {

ModelContent make_model(std::optional<std::string> name, tessaro_types::Sense sense,
                        std::optional<tessaro_core::ArcEnv> env) {
  if (!env) env = environment::find_active_environment();
  if (!env) env.emplace();
  return content_of(Model(std::move(name), sense, std::move(*env)));
}

const frame::Block<PyModel,
                   frame::Constructor<&make_model, frame::OrNone<args::Str>, args::Instance<types::PySense>,
                                      frame::OrNone<args::PyEnvArg>>>
    creation_block;

}  // namespace
}  // namespace tessaro_python::model
