// Argument unions on `PyHook`, ahead of the module's own classes that take them: each method
// answers which alternative fitted and with what.
#include <string>
#include <variant>

#include "hook_classes.hpp"
#include "python/args/arg_union.hpp"
#include "python/args/elementary.hpp"
#include "python/args/env.hpp"
#include "python/args/var.hpp"
#include "python/frame/frame.hpp"

namespace tessaro_hooks {
namespace {

namespace frame = tessaro_python::frame;
namespace args = tessaro_python::args;

using NameIn = args::ArgUnion<"NameIn", args::Alt<"S", args::Str>, args::Alt<"SV", args::Seq<args::Str>>>;
using Operand = args::ArgUnion<"Operand", args::Alt<"Var", args::PyVarArg>, args::Alt<"Env", args::PyEnvArg>,
                               args::Alt<"Num", args::F64>, args::Alt<"Named", args::Pair<args::F64, args::Str>>>;

// (alternative, payload): a variable as ("Var", (id, environment id)), an environment as
// ("Env", id).
PyObject* describe(const Operand::Payload& value) {
  switch (value.index()) {
    case 0: {
      const auto& var = std::get<0>(value);
      return Py_BuildValue("(s(IK))", "Var", var.id(), static_cast<unsigned long long>(var.env().id()));
    }
    case 1:
      return Py_BuildValue("(sK)", "Env", static_cast<unsigned long long>(std::get<1>(value).id()));
    case 2:
      return Py_BuildValue("(sd)", "Num", std::get<2>(value));
    default: {
      const auto& [number, name] = std::get<3>(value);
      return Py_BuildValue("(s(ds))", "Named", number, name.c_str());
    }
  }
}

PyObject* name_in(NameIn::Payload name) {
  if (name.index() == 0) return frame::to_python(std::pair<const char*, std::string>("S", std::get<0>(name)));
  return frame::to_python(std::pair<const char*, std::vector<std::string>>("SV", std::get<1>(name)));
}

PyObject* operand(Operand::Payload other) { return describe(other); }

// As an operator takes its operand: None when nothing fits, and no error made.
PyObject* quiet_operand(PyObject* object) {
  std::optional<Operand::Payload> other;
  if (!frame::quiet_match<Operand>(object, other)) {
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NONE;
  }
  return describe(*other);
}

PyObject* operands(std::vector<Operand::Payload> items) { return frame::list_of(items, describe); }

std::uint64_t size(std::uint64_t n) { return n; }

const frame::Block<PyHook,
                   frame::Method<"name_in(name)", &name_in, NameIn>,
                   frame::Method<"operand(other)", &operand, Operand>,
                   frame::Method<"quiet_operand(other)", &quiet_operand, frame::Object>,
                   frame::Method<"operands(items)", &operands, args::Seq<Operand>>,
                   frame::Method<"size(n)", &size, args::Usize>>
    union_block;

}  // namespace
}  // namespace tessaro_hooks
