// Reading a model: its attributes, the live views of its objective and constraints, the variables
// it uses, its specification and its content hash. Values are copied out under the model's read
// lock; the views and the metadata object take no lock, they share a handle.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hashing/model_hash.hpp"
#include "python/args/elementary.hpp"
#include "python/collection/collection.hpp"
#include "python/environment/environment.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/to_python.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/text_slots.hpp"
#include "python/model/model.hpp"
#include "python/specs/specs.hpp"
#include "python/types/enums.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::model {
namespace {

using tessaro_core::VarRef;

// ---- attributes --------------------------------------------------------------------------------

PyObject* metadata(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  return frame::Class<metadata::PyModelMetadata>::create(content->metadata);
}

PyObject* name(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  std::string text = content->cell.read()->name();
  return frame::new_str(text);
}

PyObject* sense(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  const tessaro_types::Sense value = content->cell.read()->sense();
  return frame::Class<types::PySense>::create(value);
}

PyObject* num_variables(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  const std::size_t count = content->cell.read()->num_variables();
  return PyLong_FromSize_t(count);
}

PyObject* num_constraints(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  const std::size_t count = content->cell.read()->constraints().size();
  return PyLong_FromSize_t(count);
}

PyObject* objective(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  return expression::new_expression(expression::ExprContent(content->cell));
}

PyObject* constraints(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  return collection::new_collection(collection::CollectionContent(content->cell));
}

PyObject* environment(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  tessaro_core::ArcEnv env = content->cell.read()->environment();
  return frame::Class<environment::PyEnvironment>::create(std::move(env));
}

// ---- queries -----------------------------------------------------------------------------------

PyObject* variables(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  const std::vector<VarRef> vars = content->cell.read()->vars();
  return frame::list_of(vars, [](const VarRef& var) { return frame::Class<variable::PyVariable>::create(var); });
}

PyObject* vtypes(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  const std::vector<tessaro_types::Vtype> seen = content->cell.read()->vtypes();
  return frame::list_of(seen, [](tessaro_types::Vtype vtype) { return frame::Class<types::PyVtype>::create(vtype); });
}

constinit frame::Signature<1> get_variable_signature{"PyModel", "get_variable", {"name"}, 1};

PyObject* get_variable(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!get_variable_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  std::optional<std::string_view> name;
  if (!frame::convert<args::StrView>("name", a[0], name)) return nullptr;
  VarRef var = content->cell.read()->var(*name);
  return frame::Class<variable::PyVariable>::create(std::move(var));
}

PyObject* get_specs(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  const tessaro_types::Specs specs = content->cell.read()->specs();
  return frame::Class<specs::PyModelSpecs>::create(specs);
}

// ---- the hash ----------------------------------------------------------------------------------

std::uint64_t content_hash(const ModelContent& content) {
  const ModelRead model = content.cell.read();
  return tessaro_hashing::hash_model(*model);
}

PyObject* hash(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  return PyLong_FromUnsignedLongLong(content_hash(*content));
}

// The same 64 bits read as a signed integer; -1, which the interpreter reserves for errors, gives
// -2.
Py_hash_t hash_slot(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return -1;
  const auto value = static_cast<std::int64_t>(content_hash(*content));
  return value == -1 ? -2 : static_cast<Py_hash_t>(value);
}

const frame::MemberEntry access_members[] = {
    frame::getter("_metadata", &metadata),
    frame::getter("name", &name),
    frame::getter("sense", &sense),
    frame::getter("num_variables", &num_variables),
    frame::getter("num_constraints", &num_constraints),
    frame::getter("objective", &objective),
    frame::getter("constraints", &constraints),
    frame::getter("environment", &environment),
    frame::method<&variables>("variables", "variables($self)\n--\n\n"),
    frame::method<&vtypes>("vtypes", "vtypes($self)\n--\n\n"),
    frame::method<&get_variable>("get_variable", "get_variable($self, name)\n--\n\n"),
    frame::method<&hash>("hash", "hash($self)\n--\n\n"),
    frame::method<&get_specs>("get_specs", "get_specs($self)\n--\n\n"),
};
const frame::SlotEntry access_slots[] = {frame::slot<Py_tp_hash, &hash_slot>()};
frame::MemberBlock access_block{PyModel::state(), access_members, access_slots};

}  // namespace
}  // namespace tessaro_python::model
