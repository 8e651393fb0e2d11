#include "python/expression/iteration.hpp"

#include <string>

#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/text_slots.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::expression {

using tessaro_core::VarRef;

PyObject* new_iterator(const ExprContent& content) {
  std::optional<TermList> list;
  {
    const ExprRead e = content.read();
    list.emplace(e->env());
    e->for_each_item([&](const tessaro_core::TermView& term) {
      list->terms.push_back({static_cast<std::uint32_t>(list->ids.size()), static_cast<std::uint32_t>(term.ids.size()),
                             term.bias});
      list->ids.insert(list->ids.end(), term.ids.begin(), term.ids.end());
      return true;
    });
  }
  return frame::Class<PyExpressionIterator>::create(std::move(*list));
}

namespace {

using Var = frame::Class<variable::PyVariable>;

// ---- the iterator ------------------------------------------------------------------------------

PyObject* self_iter(PyObject* self) {
  if (!frame::Class<PyExpressionIterator>::downcast(self)) return nullptr;
  return Py_NewRef(self);
}

// The view of one term, by the number of its variables.
PyObject* view_of(const TermList& list, const TermList::Term& term) {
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

// (view, bias), or the end without an error set.
PyObject* next(PyObject* self) {
  frame::Borrow borrow;
  TermList* list = frame::Class<PyExpressionIterator>::extract_ref_mut(self, borrow);
  if (list == nullptr) return nullptr;
  if (list->position >= list->terms.size()) return nullptr;
  const TermList::Term& term = list->terms[list->position++];
  frame::PyRef view = frame::PyRef::steal(view_of(*list, term));
  if (!view) return nullptr;
  return Py_BuildValue("(Od)", view.get(), term.bias);
}

const frame::SlotEntry iterator_slots[] = {
    frame::slot<Py_tp_iter, &self_iter>(),
    frame::slot<Py_tp_iternext, &next>(),
};
frame::MemberBlock iterator_block{PyExpressionIterator::state(), {}, iterator_slots};

// ---- the views ---------------------------------------------------------------------------------

PyObject* variable_of(const VarRef& var) { return Var::create(var); }

template <class D, auto Member>
PyObject* getter(PyObject* self) {
  frame::SharedRef<D> view(self);
  if (!view) return nullptr;
  return Member(*view);
}

PyObject* linear_var(const VarRef& var) { return variable_of(var); }
PyObject* quadratic_a(const std::pair<VarRef, VarRef>& vars) { return variable_of(vars.first); }
PyObject* quadratic_b(const std::pair<VarRef, VarRef>& vars) { return variable_of(vars.second); }

PyObject* higher_order_vars(const std::vector<VarRef>& vars) {
  frame::PyRef list = frame::PyRef::steal(PyList_New(static_cast<Py_ssize_t>(vars.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < vars.size(); ++i) {
    PyObject* var = variable_of(vars[i]);
    if (var == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), var);
  }
  return list.release();
}

// The names of the variables, each read now, joined by ", ".
std::string names(std::initializer_list<const VarRef*> vars) {
  std::string out;
  for (const VarRef* var : vars) {
    if (!out.empty()) out += ", ";
    out += var->name();
  }
  return out;
}

PyObject* constant_text(PyObject* self) {
  if (!frame::Class<PyConstant>::downcast(self)) return nullptr;
  return PyUnicode_FromString("Constant()");
}

PyObject* linear_text(PyObject* self) {
  frame::SharedRef<PyLinear> view(self);
  if (!view) return nullptr;
  return frame::new_str("Linear(" + view->name() + ")");
}

PyObject* quadratic_text(PyObject* self) {
  frame::SharedRef<PyQuadratic> view(self);
  if (!view) return nullptr;
  return frame::new_str("Quadratic(" + names({&view->first, &view->second}) + ")");
}

PyObject* higher_order_text(PyObject* self) {
  frame::SharedRef<PyHigherOrder> view(self);
  if (!view) return nullptr;
  std::string out = "HigherOrder(";
  for (std::size_t i = 0; i < view->size(); ++i) {
    if (i > 0) out += ", ";
    out += (*view)[i].name();
  }
  return frame::new_str(out + ")");
}

template <std::size_t N>
PyObject* match_args(const char* const (&fields)[N]) {
  frame::PyRef tuple = frame::PyRef::steal(PyTuple_New(N));
  if (!tuple) return nullptr;
  for (std::size_t i = 0; i < N; ++i) {
    PyObject* name = PyUnicode_InternFromString(fields[i]);
    if (name == nullptr) return nullptr;
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), name);
  }
  return tuple.release();
}

PyObject* linear_match_args() { return match_args({"var"}); }
PyObject* quadratic_match_args() { return match_args({"var_a", "var_b"}); }
PyObject* higher_order_match_args() { return match_args({"vars"}); }

const frame::SlotEntry constant_slots[] = {frame::slot<Py_tp_str, &constant_text>()};
frame::MemberBlock constant_block{PyConstant::state(), {}, constant_slots};

const frame::MemberEntry linear_members[] = {
    frame::getter("var", &getter<PyLinear, &linear_var>),
    frame::class_attribute("__match_args__", &linear_match_args),
};
const frame::SlotEntry linear_slots[] = {frame::slot<Py_tp_str, &linear_text>()};
frame::MemberBlock linear_block{PyLinear::state(), linear_members, linear_slots};

const frame::MemberEntry quadratic_members[] = {
    frame::getter("var_a", &getter<PyQuadratic, &quadratic_a>),
    frame::getter("var_b", &getter<PyQuadratic, &quadratic_b>),
    frame::class_attribute("__match_args__", &quadratic_match_args),
};
const frame::SlotEntry quadratic_slots[] = {frame::slot<Py_tp_str, &quadratic_text>()};
frame::MemberBlock quadratic_block{PyQuadratic::state(), quadratic_members, quadratic_slots};

const frame::MemberEntry higher_order_members[] = {
    frame::getter("vars", &getter<PyHigherOrder, &higher_order_vars>),
    frame::class_attribute("__match_args__", &higher_order_match_args),
};
const frame::SlotEntry higher_order_slots[] = {frame::slot<Py_tp_str, &higher_order_text>()};
frame::MemberBlock higher_order_block{PyHigherOrder::state(), higher_order_members, higher_order_slots};

}  // namespace


}  // namespace tessaro_python::expression
