// `PyVariable(name, vtype, bounds=None, env=None)` adds a new variable to an environment.
#include <optional>
#include <string_view>

#include "error/error.hpp"
#include "python/args/bounds.hpp"
#include "python/args/elementary.hpp"
#include "python/args/env.hpp"
#include "python/environment/active.hpp"
#include "python/frame/bind.hpp"
#include "python/types/enums.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::variable {

using tessaro_types::Vtype;

void refuse_inverted_binary(Vtype vtype) {
  if (vtype == Vtype::InvertedBinary) {
    throw tessaro_error::TessaroError(
        tessaro_error::ErrorKind::UnsupportedOperation,
        "cannot create an inverted binary variable directly. Use the '.inv` method or the '~' operator.");
  }
}

namespace {

tessaro_core::VarRef new_variable(std::string_view name, Vtype vtype,
                                  std::optional<bounds::PyBounds::Content> given_bounds,
                                  std::optional<tessaro_core::ArcEnv> env) {
  // Before the environment is looked for: this holds with no environment at hand too.
  refuse_inverted_binary(vtype);
  tessaro_core::ArcEnv target = env ? std::move(*env) : environment::get_active_environment();
  // No bounds object and a bounds object with both sides not given differ: Binary and Spin
  // refuse the latter.
  std::optional<tessaro_types::LazyBounds> sides;
  if (given_bounds) sides = given_bounds->read()->sides();
  return target.insert(name, vtype, sides);
}

const frame::Block<PyVariable,
                   frame::Constructor<&new_variable, args::StrView, args::Instance<types::PyVtype>,
                                      args::PyBoundsArg, args::PyEnvArg>>
    creation_block;

}  // namespace
}  // namespace tessaro_python::variable
