// Reading an expression: its environment, offset, coefficients, term lists, variables, degree and
// kind. Each member reads under the content's shared lock and makes its Python objects after the
// lock is released. Variable arguments count by their ids alone.
#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

#include "python/args/elementary.hpp"
#include "python/args/var.hpp"
#include "python/classes.hpp"
#include "python/environment/environment.hpp"
#include "python/expression/expression.hpp"
#include "python/expression/iteration.hpp"
#include "python/frame/bind.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::expression {
namespace {

using tessaro_core::ArcEnv;
using tessaro_core::VarId;
using tessaro_core::VarRef;

// Goes through the content rather than `access()`, so a small product answers from its own
// environment and is not given a cell just for this.
ArcEnv environment(const ExprContent& content) { return content.environment(); }
// Every variable counts once, inverted binaries not at all; a removed variable is an error.
std::size_t num_variables(const ExprContent& content) { return content.access<Use::Read>()->vars().size(); }
// The access is a temporary that lives to the end of the full expression, so the lock covers the
// lookup and is let go once the result has been copied out. The one-line readers around this one
// rely on the same lifetime.
double get_offset(const ExprContent& content) { return content.access<Use::Read>()->offset(); }
double get_linear(const ExprContent& content, const VarRef& var) {
  return content.access<Use::Read>()->linear(var.id());
}
// The ids are passed on in the order given; nothing here sorts them or treats `u` equal to `v`
// apart.
double get_quadratic(const ExprContent& content, const VarRef& u, const VarRef& v) {
  return content.access<Use::Read>()->quadratic(u.id(), v.id());
}

// The ids are gathered before the access, so the lock is held for the lookup alone. Repeats and
// order are kept: [x, x, y] becomes three ids, and an empty list an empty key.
double get_higher_order(const ExprContent& content, const std::vector<VarRef>& vars) {
  std::vector<VarId> ids;
  ids.reserve(vars.size());
  for (const VarRef& var : vars) ids.push_back(var.id());
  return content.access<Use::Read>()->higher_order(ids);
}

std::vector<VarRef> variables(const ExprContent& content) { return content.access<Use::Read>()->vars(); }
std::size_t degree(const ExprContent& content) { return content.access<Use::Read>()->degree(); }
bool is_constant(const ExprContent& content) { return content.access<Use::Read>()->is_constant(); }
bool has_quadratic(const ExprContent& content) { return content.access<Use::Read>()->has_quadratic(); }
bool has_higher_order(const ExprContent& content) { return content.access<Use::Read>()->has_higher_order(); }

// [(x, bias)] by ascending id, entries of bias 0.0 included.
std::vector<std::pair<VarRef, double>> linear_items(const ExprContent& content) {
  // Named, so that the lock spans the whole walk: a reference into the store must not outlive it.
  // Taking it also settles the expression, so terms held back until now are in the store before it
  // is read.
  const auto e = content.access<Use::Read>();
  std::vector<std::pair<VarRef, double>> items;
  items.reserve(e->linear_store().terms().size());
  for (const tessaro_core::term::OneVarTerm& term : e->linear_store().terms()) {
    // A stored term knows only its index; the expression's environment is added so that the
    // variable means something outside the expression.
    items.emplace_back(VarRef(e->env(), term.idx), term.bias);
  }
  return items;
}

// [(u, v, bias)] row by row, the smaller id first.
std::vector<std::tuple<VarRef, VarRef, double>> quadratic_items(const ExprContent& content) {
  const auto e = content.access<Use::Read>();
  std::vector<std::tuple<VarRef, VarRef, double>> items;
  // Without a quadratic store the list stays empty, which is a normal result and no error.
  if (const auto& store = e->quadratic_store()) {
    for (const tessaro_core::term::TwoVarTerm& row : store->rows()) {
      // Each row holds one variable and its partners. Row 0 with columns 1 (2.0) and 3 (-1.0),
      // then row 1 with column 3 (4.0), gives (0, 1, 2.0), (0, 3, -1.0), (1, 3, 4.0).
      for (const tessaro_core::term::OneVarTerm& column : row.neighborhood.terms()) {
        items.emplace_back(VarRef(e->env(), row.idx), VarRef(e->env(), column.idx), column.bias);
      }
    }
  }
  return items;
}

// [([variables], bias)] in the store's order, the ids of a term ascending with repeats.
std::vector<std::pair<std::vector<VarRef>, double>> higher_order_items(const ExprContent& content) {
  const auto e = content.access<Use::Read>();
  std::vector<std::pair<std::vector<VarRef>, double>> items;
  if (const auto& store = e->higher_order_store()) {
    for (const auto& [key, bias] : *store) {
      std::vector<VarRef> vars;
      vars.reserve(key.size());
      // One variable is made for each id of the key, repeats included: the key [0, 0, 2] with bias
      // 1.5 becomes ([x0, x0, x2], 1.5).
      for (VarId id : key) vars.emplace_back(e->env(), id);
      items.emplace_back(std::move(vars), bias);
    }
  }
  return items;
}

// The converters after a function stand for its parameters after the content, in order:
// `get_quadratic` names `PyVarArg` twice, for `u` and for `v`. A new parameter needs its converter
// here and its name in the signature text.
const frame::Block<PyExpression,
                   frame::Getter<"environment", &environment>,
                   frame::Getter<"num_variables", &num_variables>,
                   frame::Method<"get_offset($self)", &get_offset>,
                   frame::Method<"get_linear($self, var)", &get_linear, args::PyVarArg>,
                   frame::Method<"get_quadratic($self, u, v)", &get_quadratic, args::PyVarArg, args::PyVarArg>,
                   frame::Method<"get_higher_order($self, vars)", &get_higher_order, args::Seq<args::PyVarArg>>,
                   frame::Method<"items($self)", &snapshot_terms>,
                   frame::Method<"variables($self)", &variables>,
                   frame::Method<"degree($self)", &degree>,
                   frame::Method<"linear_items($self)", &linear_items>,
                   frame::Method<"quadratic_items($self)", &quadratic_items>,
                   frame::Method<"higher_order_items($self)", &higher_order_items>,
                   frame::Method<"is_constant($self)", &is_constant>,
                   frame::Method<"has_quadratic($self)", &has_quadratic>,
                   frame::Method<"has_higher_order($self)", &has_higher_order>>
    access_block;

}  // namespace
}  // namespace tessaro_python::expression
