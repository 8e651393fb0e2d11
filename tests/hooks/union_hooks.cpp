// Argument unions on `PyHook`, ahead of the module's own classes that take them: each method
// answers which alternative fitted and with what.
#include <string>
#include <variant>

#include "hook_classes.hpp"
#include "python/args/arg_union.hpp"
#include "python/args/elementary.hpp"
#include "python/args/env.hpp"
#include "python/args/var.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"

namespace tessaro_hooks {
namespace {

namespace frame = tessaro_python::frame;
namespace args = tessaro_python::args;

using NameIn = args::ArgUnion<"NameIn", args::Alt<"S", args::Str>, args::Alt<"SV", args::Seq<args::Str>>>;
using Operand = args::ArgUnion<"Operand", args::Alt<"Var", args::PyVarArg>, args::Alt<"Env", args::PyEnvArg>,
                               args::Alt<"Num", args::F64>, args::Alt<"Named", args::Pair<args::F64, args::Str>>>;

PyObject* text(const std::string& value) {
  return PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
}

// A new list of `make(item)` for each item.
template <class T, class Make>
PyObject* list_of(const std::vector<T>& items, Make make) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
  if (list == nullptr) return nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyObject* item = make(items[i]);
    if (item == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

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

constinit frame::Signature<1> name_in_signature{"PyHook", "name_in", {"name"}, 1};
constinit frame::Signature<1> operand_signature{"PyHook", "operand", {"other"}, 1};
constinit frame::Signature<1> quiet_signature{"PyHook", "quiet_operand", {"other"}, 1};
constinit frame::Signature<1> operands_signature{"PyHook", "operands", {"items"}, 1};
constinit frame::Signature<1> size_signature{"PyHook", "size", {"n"}, 1};

PyObject* name_in(PyObject*, PyObject* const* a, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments matched;
  if (!name_in_signature.match(a, nargs, kwnames, matched)) return nullptr;
  std::optional<NameIn::Payload> name;
  if (!frame::convert<NameIn>("name", matched[0], name)) return nullptr;
  if (name->index() == 0) return Py_BuildValue("(sN)", "S", text(std::get<0>(*name)));
  return Py_BuildValue("(sN)", "SV", list_of(std::get<1>(*name), text));
}

PyObject* operand(PyObject*, PyObject* const* a, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments matched;
  if (!operand_signature.match(a, nargs, kwnames, matched)) return nullptr;
  std::optional<Operand::Payload> other;
  if (!frame::convert<Operand>("other", matched[0], other)) return nullptr;
  return describe(*other);
}

// As an operator takes its operand: None when nothing fits, and no error made.
PyObject* quiet_operand(PyObject*, PyObject* const* a, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments matched;
  if (!quiet_signature.match(a, nargs, kwnames, matched)) return nullptr;
  std::optional<Operand::Payload> other;
  if (!frame::quiet_match<Operand>(matched[0], other)) {
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NONE;
  }
  return describe(*other);
}

PyObject* operands(PyObject*, PyObject* const* a, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments matched;
  if (!operands_signature.match(a, nargs, kwnames, matched)) return nullptr;
  std::optional<args::Seq<Operand>::Payload> items;
  if (!frame::convert<args::Seq<Operand>>("items", matched[0], items)) return nullptr;
  return list_of(*items, describe);
}

PyObject* size(PyObject*, PyObject* const* a, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments matched;
  if (!size_signature.match(a, nargs, kwnames, matched)) return nullptr;
  std::optional<std::uint64_t> n;
  if (!frame::convert<args::Usize>("n", matched[0], n)) return nullptr;
  return PyLong_FromUnsignedLongLong(*n);
}

const frame::MemberEntry union_members[] = {
    frame::static_method<&name_in>("name_in", "name_in(name)\n--\n\n"),
    frame::static_method<&operand>("operand", "operand(other)\n--\n\n"),
    frame::static_method<&quiet_operand>("quiet_operand", "quiet_operand(other)\n--\n\n"),
    frame::static_method<&operands>("operands", "operands(items)\n--\n\n"),
    frame::static_method<&size>("size", "size(n)\n--\n\n"),
};
frame::MemberBlock union_block{PyHook::state(), union_members, {}};

}  // namespace
}  // namespace tessaro_hooks
