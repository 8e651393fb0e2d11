// Filling a model: variables in its environment, its objective, its constraints. Each method
// converts its arguments, then borrows the model object exclusively. Whatever is handed in is
// copied (under its own read lock, released before the model's write lock is taken), so that an
// argument standing behind the model's own lock (its objective or constraints view) is read as it
// is and never waited on.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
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
#include "python/bounds/bounds.hpp"
#include "python/collection/batch.hpp"
#include "python/errors/conversion.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/python_errors.hpp"
#include "python/model/model.hpp"
#include "python/numpy/numpy.hpp"
#include "python/types/enums.hpp"
#include "python/variable/variable.hpp"
#include "types/excerpt.hpp"
#include "unwind/own_exceptions.hpp"

namespace tessaro_python::model {
namespace {

using frame::PyRef;
using tessaro_core::VarRef;
using tessaro_types::LazyBounds;
using tessaro_types::Vtype;
using Object = frame::Class<PyModel>;

// ---- variables ---------------------------------------------------------------------------------

using VtypeArg = args::Instance<types::PyVtype>;
using Side = bounds::BoundValue::Payload;

// The type and bounds of a new variable: no type means Binary; with neither side given no bounds
// are passed, so that the type's defaults apply. InvertedBinary is refused as the variable
// constructor refuses it, before anything is made.
struct VariableKind {
  Vtype vtype = Vtype::Binary;
  std::optional<LazyBounds> bounds;
};

VariableKind kind_of(std::optional<Vtype> vtype, std::optional<Side> lower, std::optional<Side> upper) {
  VariableKind kind;
  if (vtype) kind.vtype = *vtype;
  variable::refuse_inverted_binary(kind.vtype);
  const std::optional<tessaro_types::Bound> low = lower.value_or(std::nullopt);
  const std::optional<tessaro_types::Bound> high = upper.value_or(std::nullopt);
  if (low || high) kind.bounds = LazyBounds{low, high};
  return kind;
}

// The variable `name` in the model's environment, under the model's write lock.
VarRef create(const ModelContent& model, std::string_view name, const VariableKind& kind, bool with_fallback) {
  const ModelWrite locked = model.cell.write();
  return with_fallback ? locked->add_var_with_fallback(name, kind.vtype, kind.bounds)
                       : locked->add_var(name, kind.vtype, kind.bounds);
}

template <bool WithFallback>
VarRef add_variable(ModelContent& model, std::string_view name, std::optional<Vtype> vtype, std::optional<Side> lower,
                    std::optional<Side> upper) {
  return create(model, name, kind_of(vtype, lower, upper), WithFallback);
}

template <frame::FixedString Text, bool WithFallback>
using AddVariable =
    frame::Method<Text, &add_variable<WithFallback>, args::StrView, VtypeArg, bounds::BoundValue, bounds::BoundValue>;

// The interpreter's repr() of the pending exception, which is cleared.
std::string pending_exception_text() {
  PyRef exception = PyRef::steal(frame::fetch_exception());
  if (!exception) return "<no exception>";
  return frame::object_text(exception.get(), frame::python_code::repr, "<unprintable exception>");
}

// `shape` as Python writes a tuple: "(2, 3)", "(4,)", "()".
std::string shape_text(const std::vector<std::uint64_t>& shape) {
  std::string out = "(";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(shape[i]);
  }
  return out + (shape.size() == 1 ? ",)" : ")");
}

// The number of variables of `shape`. A shape whose nonzero sizes multiply past a signed 64-bit
// count (which NumPy could not make an array of either) raises ValueError naming it.
std::uint64_t element_count(const std::vector<std::uint64_t>& shape) {
  constexpr auto kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t product = 1;
  bool empty = false;
  for (const std::uint64_t size : shape) {
    if (size == 0) {
      empty = true;
    } else if (product > kLimit / size) {
      throw errors::PythonException(PyExc_ValueError, "shape " + shape_text(shape) +
                                                          " is too large: the product of its nonzero sizes exceeds " +
                                                          std::to_string(kLimit));
    } else {
      product *= size;
    }
  }
  return empty ? 0 : product;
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

// The names of the variables of `shape` (`count` of them), in row-major order: the last axis
// varies fastest.
std::vector<std::string> indexed_names(const std::string& name, const std::vector<std::uint64_t>& shape,
                                       std::uint64_t count, const std::string& delimiter) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  std::vector<std::uint64_t> index(shape.size(), 0);
  for (std::uint64_t n = 0; n < count; ++n) {
    names.push_back(indexed_name(name, index, delimiter));
    for (std::size_t axis = shape.size(); axis-- > 0;) {
      if (++index[axis] < shape[axis]) break;
      index[axis] = 0;
    }
  }
  return names;
}

// Refuses the first of `names` that is invalid (VariableNameInvalid), held by a variable of `env`
// or repeated (VariableExists naming it). Indexes joined by a delimiter without digits never
// repeat a name, so the names are compared with each other only for other delimiters.
void check_new_names(const tessaro_core::Environment& env, const std::vector<std::string>& names, bool may_repeat) {
  std::unordered_set<std::string_view> seen;
  for (const std::string& name : names) {
    tessaro_core::check_variable_name(name);
    if (env.find_name(name) || (may_repeat && !seen.insert(name).second)) {
      throw tessaro_error::TessaroError(tessaro_error::ErrorKind::VariableExists, tessaro_types::excerpt(name));
    }
  }
}

// Takes the variables `made` out of the model's environment again.
void remove_made(tessaro_core::Model& model, const std::vector<VarRef>& made) {
  std::vector<tessaro_core::VarId> ids;
  ids.reserve(made.size());
  for (const VarRef& var : made) ids.push_back(var.id());
  model.environment().remove_many(ids);
}

// A variable of each name, made under one write lock of the model, or none: without fallback
// every name is checked before the first is made; a later failure removes the ones made.
std::vector<VarRef> create_all(const ModelContent& model, const std::vector<std::string>& names,
                               const VariableKind& kind, bool with_fallback, bool may_repeat) {
  const ModelWrite locked = model.cell.write();
  if (!with_fallback) check_new_names(*locked->environment().read(), names, may_repeat);
  std::vector<VarRef> made;
  made.reserve(names.size());
  try {
    for (const std::string& name : names) {
      made.push_back(with_fallback ? locked->add_var_with_fallback(name, kind.vtype, kind.bounds)
                                   : locked->add_var(name, kind.vtype, kind.bounds));
    }
  } TESSARO_CATCH_OWN(remove_made(*locked, made); throw;)
  return made;
}

// One variable per index of `shape`, in row-major order, named by `indexed_name`; all are made or
// none (the errors of adding a variable). The array is made after the model object's borrow is
// released.
PyObject* add_variables(PyObject* self, const std::string& name, args::Shape::Payload shape_arg,
                        std::optional<Vtype> vtype, std::optional<Side> lower, std::optional<Side> upper,
                        std::optional<bool> with_fallback, std::optional<std::string> delimiter) {
  const std::vector<std::uint64_t> shape =
      shape_arg.index() == 0 ? std::move(std::get<0>(shape_arg)) : std::vector<std::uint64_t>{std::get<1>(shape_arg)};
  const VariableKind kind = kind_of(vtype, lower, upper);
  const std::string separator = delimiter.value_or(",");
  const std::vector<std::string> names = indexed_names(name, shape, element_count(shape), separator);
  const bool may_repeat = shape.size() > 1 && separator.find_first_not_of("0123456789") == std::string::npos;
  PyRef items = PyRef::steal(PyList_New(0));
  if (!items) errors::throw_pending();
  std::vector<VarRef> vars;
  {
    frame::Borrow borrow;
    const ModelContent* model = Object::extract_ref_mut(self, borrow);
    if (model == nullptr) errors::throw_pending();
    vars = create_all(*model, names, kind, with_fallback.value_or(false), may_repeat);
  }
  for (VarRef& var : vars) {
    PyRef object = PyRef::steal(frame::Class<variable::PyVariable>::create(std::move(var)));
    if (!object) tessaro_error::raise_fault("cannot convert to Any: " + pending_exception_text());
    if (PyList_Append(items.get(), object.get()) < 0) errors::throw_pending();
  }
  PyRef array = numpy::object_array(items.get(), shape);
  if (!array) errors::throw_pending();
  return array.release();
}

// ---- objective ---------------------------------------------------------------------------------

// The objective plus a copy of the expression; an expression of another environment is refused
// and the objective stays as it was.
void add_objective(ModelContent& model, const expression::ExprContent& given) {
  tessaro_core::Expression addend = given.copy();
  const ModelWrite locked = model.cell.write();
  locked->objective() += std::move(addend);
}

// ---- constraints -------------------------------------------------------------------------------

void add_constraint(ModelContent& model, const collection::ConstraintCell& constraint,
                    std::optional<std::string> name) {
  collection::CollectionContent view(model.cell);
  collection::add_constraint(view, constraint, std::move(name));
}

std::vector<std::string> add_constraints(ModelContent& model, args::ConstraintsIn::Payload constraints,
                                         std::optional<args::NameIn::Payload> names) {
  collection::CollectionContent view(model.cell);
  return collection::add_constraints(view, std::move(constraints), std::move(names));
}

const frame::Block<PyModel,
                   AddVariable<"add_variable($self, name, vtype=None, lower=..., upper=...)", false>,
                   frame::Method<"add_variables($self, name, shape, vtype=None, lower=..., upper=..., "
                                 "with_fallback=False, delimiter=None)",
                                 &add_variables, args::Str, args::Shape, VtypeArg, bounds::BoundValue,
                                 bounds::BoundValue, args::Bool, args::Str>,
                   AddVariable<"add_variable_with_fallback($self, name, vtype=None, lower=..., upper=...)", true>,
                   frame::Method<"add_constraint($self, constraint, name=None)", &add_constraint, args::PyCArg,
                                 args::Str>,
                   frame::Method<"add_constraints($self, constraints, name)", &add_constraints, args::ConstraintsIn,
                                 frame::OrNone<args::NameIn>>,
                   frame::Method<"add_objective($self, expression)", &add_objective,
                                 args::Instance<expression::PyExpression>>>
    modification_block;

}  // namespace
}  // namespace tessaro_python::model
