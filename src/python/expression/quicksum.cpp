// quicksum(iterable, start=None): the sum of expressions, variables and numbers, added in place
// into one accumulator: `start` itself when given, else a new expression on the active
// environment, else on the environment of the last item that has one.
//
// The items are gathered first, up to the iterator's end or its first error, which keeps its place
// after them; then the accumulator is found and the items are added in order. Array-likes (any
// type whose name contains "array" in any letter case) are flattened by their own `flatten()`.
// The function runs outside the panic guard; the additions and the environment reads inside it.
#include "python/expression/quicksum.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "python/args/adapter.hpp"
#include "python/args/expr.hpp"
#include "python/args/ops_other.hpp"
#include "python/args/var.hpp"
#include "python/environment/active.hpp"
#include "python/errors/python_exception.hpp"
#include "python/expression/arithmetic.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/module_attributes.hpp"
#include "python/frame/py_ref.hpp"
#include "python/variable/variable.hpp"
#include "unwind/panic.hpp"

namespace tessaro_python::expression {
namespace {

using frame::PyRef;
using tessaro_core::ArcEnv;
using Expr = frame::Class<PyExpression>;
using Var = frame::Class<variable::PyVariable>;

struct Gathered {
  std::vector<PyRef> items;
  PyRef error;  // the iterator's, raised after the items
};

PyObject* expr_attribute = nullptr;
PyObject* var_attribute = nullptr;

// The private attribute of a wrapper object, or null (with no error) when it has none or reading
// it raises. The module's own objects and the interpreter's plain values carry none.
PyObject* wrapped(PyObject* item, PyObject*& cache, const char* name) {
  PyTypeObject* type = Py_TYPE(item);
  if (type == Expr::type() || type == Var::type() || args::detail::plain_value(item)) return nullptr;
  return args::detail::lookup_attribute(item, cache, name);
}

// The result of a call of the interpreter; throws its error when it failed.
PyRef checked(PyObject* result) {
  if (result == nullptr) errors::throw_pending();
  return PyRef::steal(result);
}

// Whether the type of `object` is named like an array: "array" in its name, in any letter case.
bool array_like(PyObject* object) {
  PyRef name = checked(PyType_GetName(Py_TYPE(object)));
  PyRef upper = checked(PyObject_CallMethod(name.get(), "upper", nullptr));
  PyRef needle = checked(PyUnicode_FromString("ARRAY"));
  const int found = PySequence_Contains(upper.get(), needle.get());
  if (found < 0) errors::throw_pending();
  return found == 1;
}

// The items, up to the end or the iterator's first error.
Gathered gather(PyObject* iterable) {
  PyRef source = array_like(iterable) ? checked(PyObject_CallMethod(iterable, "flatten", nullptr))
                                      : PyRef::borrow(iterable);
  PyRef iterator = checked(PyObject_GetIter(source.get()));
  Gathered gathered;
  // Only the interpreter's own sequences are asked for their length: asking any other object runs
  // its code.
  if (PyList_CheckExact(source.get()) || PyTuple_CheckExact(source.get())) {
    gathered.items.reserve(static_cast<std::size_t>(PySequence_Fast_GET_SIZE(source.get())));
  }
  while (PyObject* item = PyIter_Next(iterator.get())) gathered.items.push_back(PyRef::steal(item));
  if (PyErr_Occurred()) gathered.error = PyRef::steal(frame::fetch_exception());
  return gathered;
}

// Raises the iterator's error, if any, where its place is reached.
void raise_kept(Gathered& gathered) {
  if (gathered.error) throw errors::PythonException::built(gathered.error.release());
}

// The object whose environment an item brings, if any: a variable or an expression, the item
// itself or the value of its private attribute. Throws the conversion error of a wrapper holding
// the wrong kind of object.
PyRef environment_source(PyObject* item) {
  if (Var::is_instance(item) || Expr::is_instance(item)) return PyRef::borrow(item);
  if (PyRef value = PyRef::steal(wrapped(item, expr_attribute, "_expr"))) {
    if (!Expr::downcast(value.get())) errors::throw_pending();
    return value;
  }
  if (PyRef value = PyRef::steal(wrapped(item, var_attribute, "_v"))) {
    if (!Var::downcast(value.get())) errors::throw_pending();
    return value;
  }
  return {};
}

// The environment of a variable or an expression; an expression's never changes, so reading it
// once for the last source is reading it for each.
ArcEnv environment_of(PyObject* source) {
  if (Var::is_instance(source)) return Var::content(source).env();
  frame::SharedRef<PyExpression> content(source);
  if (!content) errors::throw_pending();
  return tessaro_unwind::catch_internal_panic([&] { return content->environment(); });
}

// The operand an item stands for; false with the error set.
bool operand_of(PyObject* item, std::optional<Operand>& out) {
  if (PyRef value = PyRef::steal(wrapped(item, expr_attribute, "_expr"))) {
    std::optional<ExprContent> content;
    if (!args::PyExprArg::extract(value.get(), content)) return false;
    out.emplace(std::in_place_index<args::OpsOther::kExpr>, std::move(*content));
    return true;
  }
  if (PyRef value = PyRef::steal(wrapped(item, var_attribute, "_v"))) {
    std::optional<tessaro_core::VarRef> var;
    if (!args::PyVarArg::extract(value.get(), var)) return false;
    out.emplace(std::in_place_index<args::OpsOther::kVar>, std::move(*var));
    return true;
  }
  return args::OpsOther::extract(item, out);
}

// Adds one item to the sum; throws the conversion error of an item that is no operand.
void add_item(const ExprContent& sum, PyObject* item) {
  // The interpreter's numbers and the module's own objects run no code of their own on the way.
  PyTypeObject* type = Py_TYPE(item);
  const bool plain = type == &PyFloat_Type || type == &PyLong_Type || type == &PyBool_Type || type == Expr::type() ||
                     type == Var::type();
  OperandMatch fast;
  std::optional<Operand> operand;
  if (!(plain && fast.match(item)) && !operand_of(item, operand)) errors::throw_pending();
  const OperandRef added = operand ? ref_of(*operand) : fast.get();
  tessaro_unwind::catch_internal_panic([&] { combine_in_place(Op::Add, sum, added); });
}

// The accumulator when no start is given: an empty expression on the active environment, else on
// the environment of the last item that has one.
ExprContent inferred_start(Gathered& gathered) {
  std::optional<ArcEnv> env = environment::find_active_environment();
  if (!env) {
    PyRef last;
    for (const PyRef& item : gathered.items) {
      if (PyRef source = environment_source(item.get())) last = std::move(source);
    }
    raise_kept(gathered);
    if (!last) {
      throw errors::PythonException(errors::ExceptionClass::PyStartCannotBeInferredError,
                                    "start cannot be inferred and no active environment found.");
    }
    env = environment_of(last.get());
  }
  return ExprContent(Expression(std::move(*env)));
}

ExprContent quicksum(PyObject* iterable, std::optional<ExprContent> start) {
  Gathered gathered = gather(iterable);
  ExprContent sum = start ? std::move(*start) : inferred_start(gathered);
  for (PyRef& item : gathered.items) {
    add_item(sum, item.get());
    item = PyRef();  // an item added is not needed any more
  }
  raise_kept(gathered);
  return sum;
}

using QuicksumFunction =
    frame::Function<"quicksum(iterable, start=None)", &quicksum, frame::Object, args::PyExprArg>;

}  // namespace

bool add_quicksum(PyObject* module) { return frame::module_add_function(module, QuicksumFunction::definition); }

}  // namespace tessaro_python::expression
