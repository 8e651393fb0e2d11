// The fields of a `PyModelSpecs` (None where absent; type sets as new lists in ascending order of
// value) and `satisfies`.
#include "python/args/specs.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"
#include "python/specs/specs.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::specs {
namespace {

using tessaro_types::Specs;

PyObject* sense(PyObject* self) {
  frame::SharedRef<PyModelSpecs> specs(self);
  if (!specs) return nullptr;
  if (!specs->sense) Py_RETURN_NONE;
  return frame::Class<types::PySense>::create(*specs->sense);
}

// A new list of new enumeration objects, one per member of `set`.
template <class Py, class Set>
PyObject* member_list(const Set& set) {
  frame::PyRef list = frame::PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  bool ok = true;
  set.for_each([&](typename Py::Content value) {
    if (!ok) return;
    frame::PyRef item = frame::PyRef::steal(frame::Class<Py>::create(value));
    ok = item && PyList_Append(list.get(), item.get()) == 0;
  });
  return ok ? list.release() : nullptr;
}

template <auto Field, class Py>
PyObject* type_set(PyObject* self) {
  frame::SharedRef<PyModelSpecs> specs(self);
  if (!specs) return nullptr;
  const auto& set = (*specs).*Field;
  if (!set) Py_RETURN_NONE;
  return member_list<Py>(*set);
}

template <std::optional<std::uint64_t> Specs::*Field>
PyObject* limit(PyObject* self) {
  frame::SharedRef<PyModelSpecs> specs(self);
  if (!specs) return nullptr;
  const std::optional<std::uint64_t>& value = (*specs).*Field;
  if (!value) Py_RETURN_NONE;
  return PyLong_FromUnsignedLongLong(*value);
}

constinit frame::Signature<1> satisfies_signature{"PyModelSpecs", "satisfies", {"other"}, 1};

// Whether what `self` describes meets the requirement `other`.
PyObject* satisfies(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!satisfies_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::SharedRef<PyModelSpecs> specs(self);
  if (!specs) return nullptr;
  std::optional<Specs> required;
  if (!frame::convert<args::PyModelSpecsArg>("other", a[0], required)) return nullptr;
  return PyBool_FromLong(specs->satisfies(*required));
}

const frame::MemberEntry access_members[] = {
    frame::getter("sense", &sense),
    frame::getter("vtypes", &type_set<&Specs::vtype, types::PyVtype>),
    frame::getter("constraints", &type_set<&Specs::constraints, types::PyCtype>),
    frame::getter("max_degree", &limit<&Specs::max_degree>),
    frame::getter("max_constraint_degree", &limit<&Specs::max_constraint_degree>),
    frame::getter("max_num_variables", &limit<&Specs::max_num_variables>),
    frame::method<&satisfies>("satisfies", "satisfies($self, other)\n--\n\n"),
};
frame::MemberBlock access_block{PyModelSpecs::state(), access_members, {}};

}  // namespace
}  // namespace tessaro_python::specs
