// An expression travels as a capsule of its content's cell: "builtins.capsule.PyExprContent.Expr"
// for an expression of its own, "builtins.capsule.PyExprContent.Model" for a view of a model's
// objective. The object read back shares the cell.
#include "python/expression/expression.hpp"
#include "python/ffi/capsule_members.hpp"

namespace tessaro_python::ffi {
namespace {

using expression::ExprCell;
using expression::ExprContent;
using expression::ModelCell;
using expression::PyExpression;

constexpr const char* kExprTag = "builtins.capsule.PyExprContent.Expr";
constexpr const char* kModelTag = "builtins.capsule.PyExprContent.Model";

PyObject* to_capsule(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  if (const ModelCell* model = content->model()) return make_capsule(*model, kModelTag);
  return make_capsule(*content->own(), kExprTag);
}

constinit frame::Signature<1> from_capsule_signature{"PyExpression", "_from_capsule", {"capsule"}, 1};

PyObject* from_capsule(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!from_capsule_signature.match(args, nargs, kwnames, a)) return nullptr;
  std::optional<frame::PyRef> capsule;
  if (!frame::convert<Capsule>("capsule", a[0], capsule)) return nullptr;
  if (std::optional<ExprCell> cell = read_capsule<ExprCell>(capsule->get(), kExprTag)) {
    return frame::Class<PyExpression>::create(ExprContent(std::move(*cell)));
  }
  PyErr_Clear();
  if (std::optional<ModelCell> model = read_capsule<ModelCell>(capsule->get(), kModelTag)) {
    return frame::Class<PyExpression>::create(ExprContent(std::move(*model)));
  }
  PyErr_SetString(PyExc_ValueError, "input is an unexpected capsule type.");
  return nullptr;
}

const frame::MemberEntry capsule_members[] = {
    frame::method<&to_capsule>("_to_capsule", kToCapsuleDoc),
    frame::static_method<&from_capsule>("_from_capsule", kFromCapsuleDoc),
};
frame::MemberBlock capsule_block{PyExpression::state(), capsule_members, {}, frame::Guard::Always};

}  // namespace
}  // namespace tessaro_python::ffi
