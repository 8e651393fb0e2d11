// Reading an expression: its environment, offset, coefficients, term lists, variables, degree and
// kind. Each member reads under the content's shared lock and makes its Python objects after the
// lock is released. Variable arguments count by their ids alone.
#include <utility>
#include <vector>

#include "python/args/elementary.hpp"
#include "python/args/var.hpp"
#include "python/environment/environment.hpp"
#include "python/expression/expression.hpp"
#include "python/expression/iteration.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/list.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::expression {
namespace {

using tessaro_core::ArcEnv;
using tessaro_core::VarId;
using tessaro_core::VarRef;
using Var = frame::Class<variable::PyVariable>;

PyObject* variable_object(const ArcEnv& env, VarId id) { return Var::create(VarRef(env, id)); }

PyObject* environment(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  return frame::Class<environment::PyEnvironment>::create(content->environment());
}

// Every variable counts once, inverted binaries not at all; a removed variable is an error.
PyObject* num_variables(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  return PyLong_FromSize_t(content->read()->vars().size());
}

PyObject* get_offset(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  return PyFloat_FromDouble(content->read()->offset());
}

constinit frame::Signature<1> get_linear_signature{"PyExpression", "get_linear", {"var"}, 1};
constinit frame::Signature<2> get_quadratic_signature{"PyExpression", "get_quadratic", {"u", "v"}, 2};
constinit frame::Signature<1> get_higher_order_signature{"PyExpression", "get_higher_order", {"vars"}, 1};

PyObject* get_linear(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!get_linear_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  std::optional<VarRef> var;
  if (!frame::convert<args::PyVarArg>("var", a[0], var)) return nullptr;
  return PyFloat_FromDouble(content->read()->linear(var->id()));
}

PyObject* get_quadratic(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<2>::Arguments a;
  if (!get_quadratic_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  std::optional<VarRef> u, v;
  if (!frame::convert<args::PyVarArg>("u", a[0], u) || !frame::convert<args::PyVarArg>("v", a[1], v)) return nullptr;
  return PyFloat_FromDouble(content->read()->quadratic(u->id(), v->id()));
}

PyObject* get_higher_order(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!get_higher_order_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  std::optional<std::vector<VarRef>> vars;
  if (!frame::convert<args::Seq<args::PyVarArg>>("vars", a[0], vars)) return nullptr;
  std::vector<VarId> ids;
  ids.reserve(vars->size());
  for (const VarRef& var : *vars) ids.push_back(var.id());
  return PyFloat_FromDouble(content->read()->higher_order(ids));
}

PyObject* items(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  return new_iterator(*content);
}

PyObject* variables(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  std::vector<VarRef> vars = content->read()->vars();
  return frame::list_of(vars, [](const VarRef& var) { return Var::create(var); });
}

PyObject* degree(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  return PyLong_FromSize_t(content->read()->degree());
}

PyObject* is_constant(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  return PyBool_FromLong(content->read()->is_constant());
}

PyObject* has_quadratic(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  return PyBool_FromLong(content->read()->has_quadratic());
}

PyObject* has_higher_order(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  return PyBool_FromLong(content->read()->has_higher_order());
}

// [(x, bias)] by ascending id, entries of bias 0.0 included.
PyObject* linear_items(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  std::optional<ArcEnv> env;
  std::vector<tessaro_core::term::OneVarTerm> terms;
  {
    const ExprRead e = content->read();
    env = e->env();
    terms.assign(e->linear_store().terms().begin(), e->linear_store().terms().end());
  }
  return frame::list_of(terms, [&](const tessaro_core::term::OneVarTerm& term) -> PyObject* {
    frame::PyRef var = frame::PyRef::steal(variable_object(*env, term.idx));
    if (!var) return nullptr;
    return Py_BuildValue("(Od)", var.get(), term.bias);
  });
}

struct QuadraticEntry {
  VarId row;
  VarId column;
  double bias;
};

// [(u, v, bias)] row by row, the smaller id first.
PyObject* quadratic_items(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  std::optional<ArcEnv> env;
  std::vector<QuadraticEntry> entries;
  {
    const ExprRead e = content->read();
    env = e->env();
    if (const auto& store = e->quadratic_store()) {
      for (const tessaro_core::term::TwoVarTerm& row : store->rows()) {
        for (const tessaro_core::term::OneVarTerm& column : row.neighborhood.terms()) {
          entries.push_back({row.idx, column.idx, column.bias});
        }
      }
    }
  }
  return frame::list_of(entries, [&](const QuadraticEntry& entry) -> PyObject* {
    frame::PyRef u = frame::PyRef::steal(variable_object(*env, entry.row));
    if (!u) return nullptr;
    frame::PyRef v = frame::PyRef::steal(variable_object(*env, entry.column));
    if (!v) return nullptr;
    return Py_BuildValue("(OOd)", u.get(), v.get(), entry.bias);
  });
}

// [([variables], bias)] in the store's order, the ids of a term ascending with repeats.
PyObject* higher_order_items(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  std::optional<ArcEnv> env;
  std::vector<std::pair<tessaro_core::term::TermKey, double>> entries;
  {
    const ExprRead e = content->read();
    env = e->env();
    if (const auto& store = e->higher_order_store()) entries.assign(store->begin(), store->end());
  }
  return frame::list_of(entries, [&](const std::pair<tessaro_core::term::TermKey, double>& entry) -> PyObject* {
    frame::PyRef vars = frame::PyRef::steal(frame::list_of(entry.first, [&](VarId id) { return variable_object(*env, id); }));
    if (!vars) return nullptr;
    return Py_BuildValue("(Od)", vars.get(), entry.second);
  });
}

const frame::MemberEntry access_members[] = {
    frame::getter("environment", &environment),
    frame::getter("num_variables", &num_variables),
    frame::method<&get_offset>("get_offset", "get_offset($self)\n--\n\n"),
    frame::method<&get_linear>("get_linear", "get_linear($self, var)\n--\n\n"),
    frame::method<&get_quadratic>("get_quadratic", "get_quadratic($self, u, v)\n--\n\n"),
    frame::method<&get_higher_order>("get_higher_order", "get_higher_order($self, vars)\n--\n\n"),
    frame::method<&items>("items", "items($self)\n--\n\n"),
    frame::method<&variables>("variables", "variables($self)\n--\n\n"),
    frame::method<&degree>("degree", "degree($self)\n--\n\n"),
    frame::method<&linear_items>("linear_items", "linear_items($self)\n--\n\n"),
    frame::method<&quadratic_items>("quadratic_items", "quadratic_items($self)\n--\n\n"),
    frame::method<&higher_order_items>("higher_order_items", "higher_order_items($self)\n--\n\n"),
    frame::method<&is_constant>("is_constant", "is_constant($self)\n--\n\n"),
    frame::method<&has_quadratic>("has_quadratic", "has_quadratic($self)\n--\n\n"),
    frame::method<&has_higher_order>("has_higher_order", "has_higher_order($self)\n--\n\n"),
};
frame::MemberBlock access_block{PyExpression::state(), access_members, {}};

}  // namespace
}  // namespace tessaro_python::expression
