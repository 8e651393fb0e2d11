// Hooks for the expression tests: views of a model's objective (the content a `PyModel` will hand
// out), environments in states that only a model's substitution or a decoded environment reach (a
// removed variable, an inverted binary without its partner link), and the check of an expression's
// stores as they stand.
#include "expression_hooks.hpp"

#include "core/model.hpp"
#include "python/collection/collection.hpp"
#include "python/expression/expression.hpp"
#include "python/sol/sol.hpp"
#include "python/frame/object.hpp"
#include "python/frame/trampoline.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_hooks {
namespace {

namespace frame = tessaro_python::frame;
namespace expression = tessaro_python::expression;
using Expr = frame::Class<expression::PyExpression>;
using Var = frame::Class<tessaro_python::variable::PyVariable>;

}  // namespace

// objective_view(expr): a view of the objective of a new model on expr's environment whose
// objective is a copy of expr.
PyObject* objective_view(PyObject*, PyObject* object) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    frame::SharedRef<expression::PyExpression> content(object);
    if (!content) return nullptr;
    tessaro_core::Expression objective = content->copy();
    tessaro_core::Model model(std::nullopt, tessaro_types::Sense::Minimize, objective.env());
    model.set_objective(std::move(objective));
    return Expr::create(expression::ExprContent(expression::ModelCell(std::move(model))));
  });
}

// set_objective(view, expr): replaces the objective of the model behind a view by a copy of expr.
PyObject* set_objective(PyObject*, PyObject* args) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    PyObject *view, *object;
    if (!PyArg_ParseTuple(args, "OO", &view, &object)) return nullptr;
    frame::SharedRef<expression::PyExpression> target(view);
    frame::SharedRef<expression::PyExpression> source(object);
    if (!target || !source) return nullptr;
    if (target->model() == nullptr) {
      PyErr_SetString(PyExc_TypeError, "not a view");
      return nullptr;
    }
    tessaro_core::Expression objective = source->copy();
    target->model()->write()->set_objective(std::move(objective));
    Py_RETURN_NONE;
  });
}

// remove_variable(var): removes the variable from its environment, as a model's substitution does.
PyObject* remove_variable(PyObject*, PyObject* object) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    if (!Var::downcast(object)) return nullptr;
    const tessaro_core::VarRef& var = Var::content(object);
    var.env().remove(var);
    Py_RETURN_NONE;
  });
}

// unlink_partner(var): forgets the partner link of an inverted binary variable.
PyObject* unlink_partner(PyObject*, PyObject* object) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    if (!Var::downcast(object)) return nullptr;
    const tessaro_core::VarRef& var = Var::content(object);
    var.env().write()->unlink_partner(var.id());
    Py_RETURN_NONE;
  });
}

// check_invariants(obj): checks the invariants of the stores of an expression as they stand, terms
// held back included (Expression::check_invariants), without settling it, of a solution's columns,
// or of a constraint collection (a model's `constraints` too); a broken one raises the fault's
// exception. A small product, which holds no stores, passes as it is.
PyObject* check_invariants(PyObject*, PyObject* object) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    namespace py = tessaro_python;
    if (frame::Class<py::sol::PySolution>::is_instance(object)) {
      frame::Class<py::sol::PySolution>::content(object).read()->columns().check_invariants();
      Py_RETURN_NONE;
    }
    if (frame::Class<py::collection::PyConstraintCollection>::is_instance(object)) {
      frame::Class<py::collection::PyConstraintCollection>::content(object).read()->check_invariants();
      Py_RETURN_NONE;
    }
    frame::SharedRef<expression::PyExpression> content(object);
    if (!content) return nullptr;
    if (content->small() == nullptr) content->access<expression::Use::Write>()->check_invariants();
    Py_RETURN_NONE;
  });
}

}  // namespace tessaro_hooks
