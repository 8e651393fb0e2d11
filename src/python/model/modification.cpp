// Filling a model: variables in its environment, its objective, its constraints. Each method
// borrows the model object exclusively before it converts its arguments. Whatever is handed in is
// copied (under its own read lock, released before the model's write lock is taken), so that an
// argument standing behind the model's own lock (its objective or constraints view) is read as it
// is and never waited on.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"
#include "python/args/boolean.hpp"
#include "python/args/collection.hpp"
#include "python/args/constraint.hpp"
#include "python/args/elementary.hpp"
#include "python/args/model.hpp"
#include "python/args/ops_other.hpp"
#include "python/bounds/bounds.hpp"
#include "python/collection/batch.hpp"
#include "python/errors/conversion.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/python_errors.hpp"
#include "python/model/model.hpp"
#include "python/model/objective.hpp"
#include "python/types/enums.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::model {
namespace {

using frame::PyRef;
using tessaro_core::VarRef;
using tessaro_types::LazyBounds;
using tessaro_types::Vtype;
using Object = frame::Class<PyModel>;

// ---- variables ---------------------------------------------------------------------------------

// The type and bounds of a new variable: no type means Binary; with neither side given no bounds
// are passed, so that the type's defaults apply.
struct VariableKind {
  Vtype vtype = Vtype::Binary;
  std::optional<LazyBounds> bounds;
};

// `vtype`, `lower` and `upper`, converted in that order.
bool convert_kind(PyObject* vtype_object, PyObject* lower_object, PyObject* upper_object, VariableKind& kind) {
  std::optional<Vtype> vtype;
  std::optional<bounds::BoundValue::Payload> lower, upper;
  if (!frame::convert_or_none<args::Instance<types::PyVtype>>("vtype", vtype_object, vtype)) return false;
  if (lower_object != nullptr && !frame::convert<bounds::BoundValue>("lower", lower_object, lower)) return false;
  if (upper_object != nullptr && !frame::convert<bounds::BoundValue>("upper", upper_object, upper)) return false;
  if (vtype) kind.vtype = *vtype;
  std::optional<tessaro_types::Bound> low = lower ? *lower : std::nullopt;
  std::optional<tessaro_types::Bound> high = upper ? *upper : std::nullopt;
  if (low || high) kind.bounds = LazyBounds{low, high};
  return true;
}

// The variable `name` in the model's environment, under the model's write lock.
VarRef create(const ModelContent& content, std::string_view name, const VariableKind& kind, bool with_fallback) {
  const ModelWrite model = content.cell.write();
  return with_fallback ? model->add_var_with_fallback(name, kind.vtype, kind.bounds)
                       : model->add_var(name, kind.vtype, kind.bounds);
}

template <bool WithFallback>
PyObject* add_variable(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constinit frame::Signature<4> signature{
      "PyModel", WithFallback ? "add_variable_with_fallback" : "add_variable", {"name", "vtype", "lower", "upper"}, 1};
  frame::Signature<4>::Arguments a;
  if (!signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  const ModelContent* content = Object::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  std::optional<std::string_view> name;
  VariableKind kind;
  if (!frame::convert<args::StrView>("name", a[0], name) || !convert_kind(a[1], a[2], a[3], kind)) return nullptr;
  return frame::Class<variable::PyVariable>::create(create(*content, *name, kind, WithFallback));
}

// The interpreter's repr() of the pending exception, which is cleared.
std::string pending_exception_text() {
  PyRef exception = PyRef::steal(frame::fetch_exception());
  if (!exception) return "<no exception>";
  return frame::object_text(exception.get(), PyObject_Repr, "<unprintable exception>");
}

// The number of variables of `shape`; a count that does not fit a signed 64-bit integer is a
// fault.
std::uint64_t element_count(const std::vector<std::uint64_t>& shape) {
  constexpr auto kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t count = 1;
  for (const std::uint64_t size : shape) {
    if (size != 0 && count > kLimit / size) tessaro_error::raise_fault("attempt to multiply with overflow");
    count *= size;
  }
  return count;
}

// `name` followed by the index's components joined by `delimiter`: "x0,1".
std::string indexed_name(const std::string& name, const std::vector<std::uint64_t>& index,
                         const std::string& delimiter) {
  std::string out = name;
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (i > 0) out += delimiter;
    out += std::to_string(index[i]);
  }
  return out;
}

// A NumPy array of dtype object and shape `shape` holding `items` in row-major order. NumPy is
// imported here, on first use.
PyObject* object_array(PyObject* items, const std::vector<std::uint64_t>& shape) {
  PyRef numpy = PyRef::steal(PyImport_ImportModule("numpy"));
  if (!numpy) return nullptr;
  PyRef fromiter = PyRef::steal(PyObject_GetAttrString(numpy.get(), "fromiter"));
  if (!fromiter) return nullptr;
  // numpy.fromiter(items, dtype=object, count=len(items)) stores the objects as they are.
  PyRef call_args = PyRef::steal(Py_BuildValue("(O)", items));
  PyRef call_kwargs = PyRef::steal(Py_BuildValue("{s:O,s:n}", "dtype", reinterpret_cast<PyObject*>(&PyBaseObject_Type),
                                                 "count", PyList_GET_SIZE(items)));
  if (!call_args || !call_kwargs) return nullptr;
  PyRef flat = PyRef::steal(PyObject_Call(fromiter.get(), call_args.get(), call_kwargs.get()));
  if (!flat) return nullptr;
  PyRef dimensions = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(shape.size())));
  if (!dimensions) return nullptr;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    PyObject* size = PyLong_FromUnsignedLongLong(shape[i]);
    if (size == nullptr) return nullptr;
    PyTuple_SET_ITEM(dimensions.get(), static_cast<Py_ssize_t>(i), size);
  }
  return PyObject_CallMethod(flat.get(), "reshape", "(O)", dimensions.get());
}

constinit frame::Signature<7> add_variables_signature{
    "PyModel", "add_variables", {"name", "shape", "vtype", "lower", "upper", "with_fallback", "delimiter"}, 2};

// One variable per index of `shape`, in row-major order, named by `indexed_name`. A variable that
// cannot be created is a fault (the variables created before it stay in the environment).
PyObject* add_variables(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<7>::Arguments a;
  if (!add_variables_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  const ModelContent* content = Object::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  std::optional<std::string> name;
  std::optional<args::Shape::Payload> shape_arg;
  VariableKind kind;
  std::optional<bool> with_fallback;
  std::optional<std::string> delimiter;
  if (!frame::convert<args::Str>("name", a[0], name) || !frame::convert<args::Shape>("shape", a[1], shape_arg) ||
      !convert_kind(a[2], a[3], a[4], kind) ||
      (a[5] != nullptr && !frame::convert<args::Bool>("with_fallback", a[5], with_fallback)) ||
      !frame::convert_or_none<args::Str>("delimiter", a[6], delimiter)) {
    return nullptr;
  }
  const std::vector<std::uint64_t> shape =
      shape_arg->index() == 0 ? std::move(std::get<0>(*shape_arg)) : std::vector<std::uint64_t>{std::get<1>(*shape_arg)};
  const std::string separator = delimiter ? std::move(*delimiter) : std::string(",");
  const std::uint64_t count = element_count(shape);
  PyRef items = PyRef::steal(PyList_New(0));
  if (!items) return nullptr;
  std::vector<std::uint64_t> index(shape.size(), 0);
  for (std::uint64_t n = 0; n < count; ++n) {
    std::optional<VarRef> var;
    try {
      var.emplace(create(*content, indexed_name(*name, index, separator), kind, with_fallback.value_or(false)));
    } catch (tessaro_error::TessaroError& error) {
      PyRef exception = PyRef::steal(errors::to_python_exception(std::move(error)).build());
      tessaro_error::raise_fault("cannot create variable: " +
                                 frame::object_text(exception.get(), PyObject_Repr, "<unprintable exception>"));
    }
    PyRef object = PyRef::steal(frame::Class<variable::PyVariable>::create(std::move(*var)));
    if (!object) tessaro_error::raise_fault("cannot convert to Any: " + pending_exception_text());
    if (PyList_Append(items.get(), object.get()) < 0) return nullptr;
    // The next index: the last axis varies fastest.
    for (std::size_t axis = shape.size(); axis-- > 0;) {
      if (++index[axis] < shape[axis]) break;
      index[axis] = 0;
    }
  }
  borrow.release();
  return object_array(items.get(), shape);
}

// ---- objective ---------------------------------------------------------------------------------

constinit frame::Signature<2> set_objective_signature{"PyModel", "set_objective", {"expression", "sense"}, 1};
constinit frame::Signature<1> add_objective_signature{"PyModel", "add_objective", {"expression"}, 1};

PyObject* set_objective(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<2>::Arguments a;
  if (!set_objective_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  const ModelContent* content = Object::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  std::optional<args::OpsOther::Payload> operand;
  std::optional<tessaro_types::Sense> sense;
  if (!frame::convert<args::OpsOther>("expression", a[0], operand) ||
      !frame::convert_or_none<args::Instance<types::PySense>>("sense", a[1], sense)) {
    return nullptr;
  }
  tessaro_core::Expression objective = objective_of(*operand, content->cell);
  content->cell.write()->set_objective(std::move(objective), sense);
  Py_RETURN_NONE;
}

// The objective plus a copy of the expression; an expression of another environment is refused
// and the objective stays as it was.
PyObject* add_objective(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!add_objective_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  const ModelContent* content = Object::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  std::optional<expression::ExprContent> given;
  if (!frame::convert<args::Instance<expression::PyExpression>>("expression", a[0], given)) return nullptr;
  tessaro_core::Expression addend = given->copy();
  {
    const ModelWrite model = content->cell.write();
    model->objective() += std::move(addend);
  }
  Py_RETURN_NONE;
}

// ---- constraints -------------------------------------------------------------------------------

constinit frame::Signature<2> add_constraint_signature{"PyModel", "add_constraint", {"constraint", "name"}, 1};
constinit frame::Signature<2> add_constraints_signature{"PyModel", "add_constraints", {"constraints", "name"}, 2};

PyObject* add_constraint(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<2>::Arguments a;
  if (!add_constraint_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  const ModelContent* content = Object::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  std::optional<collection::ConstraintCell> constraint;
  std::optional<std::string> name;
  if (!frame::convert<args::PyCArg>("constraint", a[0], constraint) ||
      !frame::convert_or_none<args::Str>("name", a[1], name)) {
    return nullptr;
  }
  tessaro_core::Constraint copy(*constraint->read());
  content->cell.write()->constraints().add_constraint(std::move(copy), std::move(name));
  Py_RETURN_NONE;
}

PyObject* add_constraints(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<2>::Arguments a;
  if (!add_constraints_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  const ModelContent* content = Object::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  std::optional<collection::Batch> batch = collection::batch_arguments(a[0], a[1]);
  if (!batch) return nullptr;
  std::vector<std::string> keys = collection::add_batch(content->cell.write()->constraints(), std::move(*batch));
  return collection::key_list(keys);
}

const frame::MemberEntry modification_members[] = {
    frame::method<&add_variable<false>>("add_variable",
                                        "add_variable($self, name, vtype=None, lower=..., upper=...)\n--\n\n"),
    frame::method<&add_variables>("add_variables",
                                  "add_variables($self, name, shape, vtype=None, lower=..., upper=..., "
                                  "with_fallback=False, delimiter=None)\n--\n\n"),
    frame::method<&add_variable<true>>(
        "add_variable_with_fallback", "add_variable_with_fallback($self, name, vtype=None, lower=..., upper=...)\n--\n\n"),
    frame::method<&add_constraint>("add_constraint", "add_constraint($self, constraint, name=None)\n--\n\n"),
    frame::method<&add_constraints>("add_constraints", "add_constraints($self, constraints, name)\n--\n\n"),
    frame::method<&set_objective>("set_objective", "set_objective($self, expression, sense=None)\n--\n\n"),
    frame::method<&add_objective>("add_objective", "add_objective($self, expression)\n--\n\n"),
};
frame::MemberBlock modification_block{PyModel::state(), modification_members, {}};

}  // namespace
}  // namespace tessaro_python::model
