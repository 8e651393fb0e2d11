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
#include "python/frame/arguments.hpp"
#include "python/frame/module_attributes.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/trampoline.hpp"
#include "python/variable/variable.hpp"
#include "unwind/panic.hpp"

namespace tessaro_python::expression {
namespace {

using frame::PyRef;
using tessaro_core::ArcEnv;
using Expr = frame::Class<PyExpression>;
using Var = frame::Class<variable::PyVariable>;

// An exception the iterator raised, kept to be raised where its place is reached.
struct Raised {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;

  Raised() = default;
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;
  ~Raised() {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
  }
  explicit operator bool() const noexcept { return type != nullptr; }
  void fetch() noexcept { PyErr_Fetch(&type, &value, &traceback); }
  // Raises it (once).
  std::nullptr_t raise() noexcept {
    PyErr_Restore(std::exchange(type, nullptr), std::exchange(value, nullptr), std::exchange(traceback, nullptr));
    return nullptr;
  }
};

struct Gathered {
  std::vector<PyRef> items;
  Raised error;  // after the items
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

// Whether the type of `object` is named like an array: "array" in its name, in any letter case.
bool array_like(PyObject* object, bool& out) {
  PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(object)));
  if (!name) return false;
  PyRef upper = PyRef::steal(PyObject_CallMethod(name.get(), "upper", nullptr));
  if (!upper) return false;
  PyRef needle = PyRef::steal(PyUnicode_FromString("ARRAY"));
  if (!needle) return false;
  const int found = PySequence_Contains(upper.get(), needle.get());
  if (found < 0) return false;
  out = found == 1;
  return true;
}

// The items, up to the end or the iterator's first error; false with the error set when the
// iterable cannot be iterated at all.
bool gather(PyObject* iterable, Gathered& gathered) {
  bool flatten = false;
  if (!array_like(iterable, flatten)) return false;
  PyRef source = flatten ? PyRef::steal(PyObject_CallMethod(iterable, "flatten", nullptr)) : PyRef::borrow(iterable);
  if (!source) return false;
  PyRef iterator = PyRef::steal(PyObject_GetIter(source.get()));
  if (!iterator) return false;
  // Only the interpreter's own sequences are asked for their length: asking any other object runs
  // its code.
  if (PyList_CheckExact(source.get()) || PyTuple_CheckExact(source.get())) {
    gathered.items.reserve(static_cast<std::size_t>(PySequence_Fast_GET_SIZE(source.get())));
  }
  while (PyObject* item = PyIter_Next(iterator.get())) gathered.items.push_back(PyRef::steal(item));
  if (PyErr_Occurred()) gathered.error.fetch();
  return true;
}

// The object whose environment an item brings, if any: a variable or an expression, the item
// itself or the value of its private attribute. Throws the conversion error of a wrapper holding
// the wrong kind of object.
PyRef environment_source(PyObject* item) {
  if (Var::is_instance(item) || Expr::is_instance(item)) return PyRef::borrow(item);
  if (PyRef value = PyRef::steal(wrapped(item, expr_attribute, "_expr"))) {
    if (!Expr::downcast(value.get())) throw errors::PythonException::built(frame::fetch_exception());
    return value;
  }
  if (PyRef value = PyRef::steal(wrapped(item, var_attribute, "_v"))) {
    if (!Var::downcast(value.get())) throw errors::PythonException::built(frame::fetch_exception());
    return value;
  }
  return {};
}

// The environment of a variable or an expression; an expression's never changes, so reading it
// once for the last source is reading it for each.
ArcEnv environment_of(PyObject* source) {
  if (Var::is_instance(source)) return Var::content(source).env();
  frame::SharedRef<PyExpression> content(source);
  if (!content) throw errors::PythonException::built(frame::fetch_exception());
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

// Adds one item to the sum; false with the error set when it is no operand.
bool add_item(const ExprContent& sum, PyObject* item) {
  // The interpreter's numbers and the module's own objects run no code of their own on the way.
  PyTypeObject* type = Py_TYPE(item);
  const bool plain = type == &PyFloat_Type || type == &PyLong_Type || type == &PyBool_Type || type == Expr::type() ||
                     type == Var::type();
  OperandMatch fast;
  std::optional<Operand> operand;
  if (!(plain && fast.match(item)) && !operand_of(item, operand)) return false;
  const OperandRef added = operand ? ref_of(*operand) : fast.get();
  tessaro_unwind::catch_internal_panic([&] { combine_in_place(Op::Add, sum, added); });
  return true;
}

constinit frame::Signature<2> signature{"", "quicksum", {"iterable", "start"}, 1};

PyObject* quicksum(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<2>::Arguments a;
  if (!signature.match(args, nargs, kwnames, a)) return nullptr;
  std::optional<ExprContent> start;
  if (!frame::convert_or_none<args::PyExprArg>("start", a[1], start)) return nullptr;
  Gathered gathered;
  if (!gather(a[0], gathered)) return nullptr;

  std::optional<ExprContent> sum = std::move(start);
  if (!sum) {
    std::optional<ArcEnv> env = environment::find_active_environment();
    if (!env) {
      PyRef last;
      for (const PyRef& item : gathered.items) {
        if (PyRef source = environment_source(item.get())) last = std::move(source);
      }
      if (gathered.error) return gathered.error.raise();
      if (!last) {
        throw errors::PythonException(errors::ExceptionClass::PyStartCannotBeInferredError,
                                      "start cannot be inferred and no active environment found.");
      }
      env = environment_of(last.get());
    }
    sum.emplace(Expression(std::move(*env)));
  }

  for (PyRef& item : gathered.items) {
    if (!add_item(*sum, item.get())) return nullptr;
    item = PyRef();  // an item added is not needed any more
  }
  if (gathered.error) return gathered.error.raise();
  return Expr::create(std::move(*sum));
}

PyObject* entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&] { return quicksum(args, nargs, kwnames); });
}

PyMethodDef definition = {"quicksum", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&entry)),
                          METH_FASTCALL | METH_KEYWORDS, "quicksum(iterable, start=None)\n--\n\n"};

}  // namespace

bool add_quicksum(PyObject* module) {
  PyRef name = PyRef::steal(PyModule_GetNameObject(module));
  if (!name) return false;
  return frame::module_add_object(module, "quicksum", PyCFunction_NewEx(&definition, module, name.get()));
}

}  // namespace tessaro_python::expression
