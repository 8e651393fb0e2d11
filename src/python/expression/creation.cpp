// `PyExpression(env=None)`, `PyExpression.const(val, env=None)` and
// `PyExpression.deep_clone_many(exprs)`.
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "python/args/elementary.hpp"
#include "python/args/env.hpp"
#include "python/args/expr.hpp"
#include "python/environment/active.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"

namespace tessaro_python::expression {
namespace {

using Expr = frame::Class<PyExpression>;

// The environment given, or the active one; false with the error set.
bool environment_of(PyObject* argument, std::optional<tessaro_core::ArcEnv>& env) {
  if (!frame::convert_or_none<args::PyEnvArg>("env", argument, env)) return false;
  if (!env) env = environment::get_active_environment();
  return true;
}

constinit frame::Signature<1> new_signature{"PyExpression", "__new__", {"env"}, 0};

PyObject* new_object(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  frame::Signature<1>::Arguments a;
  if (!new_signature.match(args, kwargs, a)) return nullptr;
  std::optional<tessaro_core::ArcEnv> env;
  if (!environment_of(a[0], env)) return nullptr;
  return Expr::create_of_type(ExprContent(Expression(std::move(*env))), type);
}

constinit frame::Signature<2> const_signature{"PyExpression", "const", {"val", "env"}, 1};

PyObject* constant(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<2>::Arguments a;
  if (!const_signature.match(args, nargs, kwnames, a)) return nullptr;
  std::optional<double> value;
  std::optional<tessaro_core::ArcEnv> env;
  if (!frame::convert<args::F64>("val", a[0], value) || !environment_of(a[1], env)) return nullptr;
  Expression e(std::move(*env));
  e += *value;
  return new_expression(std::move(e));
}

constinit frame::Signature<1> deep_clone_many_signature{"PyExpression", "deep_clone_many", {"exprs"}, 1};

// Copies of all on one new copy of their common environment.
PyObject* deep_clone_many(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!deep_clone_many_signature.match(args, nargs, kwnames, a)) return nullptr;
  std::optional<std::vector<ExprContent>> contents;
  if (!frame::convert<args::Seq<args::PyExprArg>>("exprs", a[0], contents)) return nullptr;
  std::vector<Expression> copies;
  copies.reserve(contents->size());
  for (const ExprContent& content : *contents) copies.push_back(content.copy());
  std::vector<const Expression*> pointers;
  pointers.reserve(copies.size());
  for (const Expression& copy : copies) pointers.push_back(&copy);
  std::vector<Expression> clones = Expression::deep_clone_many(pointers);
  frame::PyRef list = frame::PyRef::steal(PyList_New(static_cast<Py_ssize_t>(clones.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < clones.size(); ++i) {
    PyObject* item = new_expression(std::move(clones[i]));
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

const frame::MemberEntry creation_members[] = {
    frame::static_method<&deep_clone_many>("deep_clone_many", "deep_clone_many(exprs)\n--\n\n"),
    frame::static_method<&constant>("const", "const(val, env=None)\n--\n\n"),
};
const frame::SlotEntry creation_slots[] = {frame::slot<Py_tp_new, &new_object>()};
frame::MemberBlock creation_block{PyExpression::state(), creation_members, creation_slots};

}  // namespace
}  // namespace tessaro_python::expression
