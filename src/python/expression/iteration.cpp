/*
 * Copies an expression's terms into a flat list and steps through that list, building one view
 * object per term and pairing it with the bias. The list is filled once under the read lock, so
 * later steps touch only the copy and its position, and changes to the expression do not reach an
 * iterator already handed out. The views hold variable references, from which their getters, text
 * and pattern fields are served.
 */
#include "python/expression/iteration.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/py_ref.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::expression {

using tessaro_core::VarRef;

TermList snapshot_terms(const ExprContent& content) {
  const auto e = content.access<Use::Read>();
  TermList list(e->env());
  e->for_each_item([&](const tessaro_core::TermView& term) {
    // The start is taken before the ids are appended, so it is where this term's ids will begin.
    // With x y of bias 2 and then an offset of 3, the entries are {0, 2, 2} and {2, 0, 3} over the
    // ids [x, y].
    list.terms.push_back({static_cast<std::uint32_t>(list.ids.size()), static_cast<std::uint32_t>(term.ids.size()),
                          term.bias});
    list.ids.insert(list.ids.end(), term.ids.begin(), term.ids.end());
    return true;
  });
  return list;
}

namespace {

// ---- the iterator ------------------------------------------------------------------------------

PyObject* self_iter(PyObject* self) {
  // A new reference to the same object: calling iter() on a half-used iterator goes on from its
  // position and does not restart.
  if (!frame::Class<PyExpressionIterator>::downcast(self)) return nullptr;
  return Py_NewRef(self);
}

// The view of one term, by the number of its variables.
PyObject* view_of(const TermList& list, const TermList::Term& term) {
  // For an offset stored last this points one past the ids, which is fine because a count of 0
  // reads none.
  const tessaro_core::VarId* ids = list.ids.data() + term.first;
  switch (term.count) {
    case 0: return frame::Class<PyConstant>::create({});
    case 1: return frame::Class<PyLinear>::create(VarRef(list.env, ids[0]));
    case 2: return frame::Class<PyQuadratic>::create({VarRef(list.env, ids[0]), VarRef(list.env, ids[1])});
    default: break;
  }
  std::vector<VarRef> vars;
  vars.reserve(term.count);
  for (std::uint32_t i = 0; i < term.count; ++i) vars.emplace_back(list.env, ids[i]);
  return frame::Class<PyHigherOrder>::create(std::move(vars));
}

// (view, bias), or the end.
std::optional<std::pair<frame::PyRef, double>> next(TermList& list) {
  if (list.position >= list.terms.size()) return std::nullopt;
  // The position moves on before the view is built, so a failed creation raises once and the
  // following call continues with the next term.
  const TermList::Term& term = list.terms[list.position++];
  frame::PyRef view = frame::PyRef::steal(view_of(list, term));
  if (!view) errors::throw_pending();
  return std::pair(std::move(view), term.bias);
}

const frame::Block<PyExpressionIterator, frame::Slot<Py_tp_iter, &self_iter>, frame::Slot<Py_tp_iternext, &next>>
    iterator_block;

// ---- the views ---------------------------------------------------------------------------------

VarRef linear_var(const VarRef& var) { return var; }
VarRef quadratic_a(const std::pair<VarRef, VarRef>& vars) { return vars.first; }
VarRef quadratic_b(const std::pair<VarRef, VarRef>& vars) { return vars.second; }
std::vector<VarRef> higher_order_vars(const std::vector<VarRef>& vars) { return vars; }

// `Kind(x, y)`: the names of the variables, each read now.
template <class Vars>
std::string term_text(std::string_view kind, const Vars& vars) {
  std::string out(kind);
  out += '(';
  const char* separator = "";
  for (const VarRef& var : vars) {
    // The first pass yields an empty separator and later ones ", ", giving "Quadratic(x, y)".
    out += std::exchange(separator, ", ");
    out += var.name();
  }
  return out + ')';
}

std::string_view constant_text(const PyConstant::Content&) { return "Constant()"; }
std::string linear_text(const VarRef& var) { return term_text("Linear", std::array{var}); }
std::string quadratic_text(const std::pair<VarRef, VarRef>& vars) {
  return term_text("Quadratic", std::array{vars.first, vars.second});
}
std::string higher_order_text(const std::vector<VarRef>& vars) { return term_text("HigherOrder", vars); }

// The fields of a view, for class patterns: `case PyQuadratic(a, b)`.
template <frame::FixedString... Fields>
PyObject* match_args() {
  // The names stand in the order of positional subpatterns, and each must match a getter, since
  // the interpreter looks the attribute up by it.
  frame::PyRef tuple = frame::PyRef::steal(PyTuple_New(sizeof...(Fields)));
  if (!tuple) return nullptr;
  Py_ssize_t i = 0;
  for (const char* field : {Fields.text...}) {
    PyObject* name = PyUnicode_InternFromString(field);
    // The tuple is released here partly filled; its unset slots are null, which its deallocation
    // accepts.
    if (name == nullptr) return nullptr;
    // The tuple takes over the reference to the name, so it is not released here.
    PyTuple_SET_ITEM(tuple.get(), i++, name);
  }
  return tuple.release();
}

// A view's getters, its `__match_args__` and its text.
template <class D, frame::ClassAttributeFactory MatchArgs, auto Text, class... Getters>
using ViewBlock = frame::Block<D, Getters..., frame::Attribute<"__match_args__", MatchArgs>,
                               frame::Slot<Py_tp_str, Text>>;

// With no fields there is no `__match_args__`; `case PyConstant()` needs only the type check.
const frame::Block<PyConstant, frame::Slot<Py_tp_str, &constant_text>> constant_block;
const ViewBlock<PyLinear, &match_args<"var">, &linear_text, frame::Getter<"var", &linear_var>> linear_block;
const ViewBlock<PyQuadratic, &match_args<"var_a", "var_b">, &quadratic_text, frame::Getter<"var_a", &quadratic_a>,
                frame::Getter<"var_b", &quadratic_b>>
    quadratic_block;
const ViewBlock<PyHigherOrder, &match_args<"vars">, &higher_order_text, frame::Getter<"vars", &higher_order_vars>>
    higher_order_block;

}  // namespace
}  // namespace tessaro_python::expression
