// Asking a model about itself and changing it as a whole: `substitute`, `equal_contents`,
// `satisfies` and `deep_clone`.
#include <optional>
#include <utility>

#include "core/ops/arithmetic.hpp"
#include "python/args/model.hpp"
#include "python/args/specs.hpp"
#include "python/args/var.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/model/model.hpp"

namespace tessaro_python::model {
namespace {

using Object = frame::Class<PyModel>;
using tessaro_core::Expression;

constinit frame::Signature<2> substitute_signature{"PyModel", "substitute", {"target", "replacement"}, 2};
constinit frame::Signature<1> equal_contents_signature{"PyModel", "equal_contents", {"other"}, 1};
constinit frame::Signature<1> satisfies_signature{"PyModel", "satisfies", {"specs"}, 1};

// Replaces the variable everywhere in the model, or nowhere: a failure leaves the model as it was.
// The replacement is copied before the model is write-locked, so that the model's own objective
// view stands for the objective as it was before the call.
PyObject* substitute(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<2>::Arguments a;
  if (!substitute_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  const ModelContent* content = Object::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  std::optional<tessaro_core::VarRef> target;
  std::optional<args::ModelReplacement::Payload> replacement;
  if (!frame::convert<args::PyVarArg>("target", a[0], target) ||
      !frame::convert<args::ModelReplacement>("replacement", a[1], replacement)) {
    return nullptr;
  }
  const Expression by = replacement->index() == 0 ? std::get<0>(*replacement).copy() : 1.0 * std::get<1>(*replacement);
  content->cell.write()->substitute(*target, by);
  Py_RETURN_NONE;
}

// In content, by variable names; the objectives in one direction, this model's first.
PyObject* equal_contents(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!equal_contents_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  std::optional<ModelContent> other;
  if (!frame::convert<args::PyModelArg>("other", a[0], other)) return nullptr;
  const ModelRead mine = content->cell.read();
  const ModelRead theirs = other->cell.read();
  return PyBool_FromLong(mine->equal_contents(*theirs));
}

PyObject* satisfies(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!satisfies_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  std::optional<tessaro_types::Specs> specs;
  if (!frame::convert<args::PyModelSpecsArg>("specs", a[0], specs)) return nullptr;
  const bool met = content->cell.read()->satisfies(*specs);
  return PyBool_FromLong(met);
}

// An independent copy on a copy of the environment, with empty metadata.
PyObject* deep_clone(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  std::optional<Model> copy;
  {
    const ModelRead model = content->cell.read();
    copy.emplace(model->deep_clone());
  }
  return new_model(std::move(*copy));
}

const frame::MemberEntry general_members[] = {
    frame::method<&substitute>("substitute", "substitute($self, target, replacement)\n--\n\n"),
    frame::method<&equal_contents>("equal_contents", "equal_contents($self, other)\n--\n\n"),
    frame::method<&satisfies>("satisfies", "satisfies($self, specs)\n--\n\n"),
    frame::method<&deep_clone>("deep_clone", "deep_clone($self)\n--\n\n"),
};
frame::MemberBlock general_block{PyModel::state(), general_members, {}};

}  // namespace
}  // namespace tessaro_python::model
