// What an environment holds: its id, its variables, and whether a name is among them.
#include <cstdint>
#include <string_view>
#include <vector>

#include "python/args/elementary.hpp"
#include "python/environment/environment.hpp"
#include "python/frame/bind.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::environment {
namespace {

using tessaro_core::ArcEnv;
using tessaro_core::VarRef;

std::uint64_t id(const ArcEnv& env) { return env.id(); }
std::size_t num_variables(const ArcEnv& env) { return env.num_variables(); }
// One new `PyVariable` per variable, in environment order.
std::vector<VarRef> variables(const ArcEnv& env) { return env.vars(); }
VarRef get_variable(const ArcEnv& env, std::string_view name) { return env.lookup(name); }

// `varname in env`
bool contains(const ArcEnv& env, std::string_view name) { return env.contains(name); }

const frame::Block<PyEnvironment,
                   frame::Getter<"id", &id>,
                   frame::Getter<"num_variables", &num_variables>,
                   frame::Method<"get_variable($self, name)", &get_variable, args::StrView>,
                   frame::Method<"variables($self)", &variables>,
                   frame::Slot<Py_sq_contains, &contains, frame::Arg<"varname", args::StrView>>>
    access_block;

}  // namespace
}  // namespace tessaro_python::environment
