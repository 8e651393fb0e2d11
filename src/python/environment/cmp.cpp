// Environments compare by id and contents; `equal_contents` by contents alone, one way.
#include "python/args/env.hpp"
#include "python/environment/environment.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/compare.hpp"

namespace tessaro_python::environment {
namespace {

using tessaro_core::ArcEnv;

bool equal_contents(const ArcEnv& env, const ArcEnv& other) { return env.equal_contents(other); }

// The contents are compared only when the ids match; each id is read under its own lock.
bool same_environment(const ArcEnv& env, const ArcEnv& other) {
  return env.id() == other.id() && env.equal_contents(other);
}

constexpr auto eq = &frame::equality<PyEnvironment, args::PyEnvArg, &same_environment>;

const frame::Block<PyEnvironment,
                   frame::Method<"equal_contents($self, other)", &equal_contents, args::PyEnvArg>,
                   frame::Slot<Py_tp_richcompare, &frame::rich_compare<eq>>>
    cmp_block;

}  // namespace
}  // namespace tessaro_python::environment
