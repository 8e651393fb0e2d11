// `PyBqmTranslator`: a binary quadratic model given as coefficient arrays into a new model, and a
// model back into lists.
//
// Every type but InvertedBinary may be the variables' type: an inverted binary variable is made
// from its partner, so the type is refused before anything is made.
//
// Paired arrays (`linears` and `linear_indices`; `quads`, `quads_rows` and `quads_cols`) hold one
// entry per term: arrays of a pair that differ in length are refused with ValueError, as a missing
// entry would drop terms and make another model.
//
// Positions refer to the list of names. A position that is not below the number of names raises
// IndexError "index out of bounds: {}, number of variables is {}" before any of its terms is
// added; the model being built is dropped with it. Terms go through the bulk expression builder,
// which sums the entries of each variable and pair in entry order.
//
// Going back, a variable's position is its place in `Model::vars` (linear terms by id, then the
// quadratic terms' variables not listed yet) among the variables with an entry whose bias is not
// zero: a variable all of whose entries are zero is left out, as in a model built without them,
// and the others keep their places. Inverted binaries have no place there, so an objective that
// uses one is refused as of mixed types.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/model.hpp"
#include "core/ops/expression_builder.hpp"
#include "error/error.hpp"
#include "python/args/adapter.hpp"
#include "python/args/elementary.hpp"
#include "python/args/model.hpp"
#include "python/classes.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/model/model.hpp"
#include "python/numpy/numpy.hpp"
#include "python/translate/translate.hpp"
#include "python/types/enums.hpp"
#include "translate/qubo/translator.hpp"
#include "types/number_text.hpp"

namespace tessaro_python::translate {
namespace {

using tessaro_core::Model;
using tessaro_core::TermView;
using tessaro_core::VarId;
using tessaro_core::ops::ExpressionBuilder;
using tessaro_core::ops::ProductRules;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Vtype;

using Floats = numpy::HeldArray<double, 1>;
using Positions = numpy::HeldArray<std::uint64_t, 1>;

void require_contiguous(const auto& array) {
  if (!array.contiguous()) {
    numpy::set_not_contiguous();
    errors::throw_pending();
  }
}

// The id of the variable at `position` among `ids`.
VarId id_at(const std::vector<VarId>& ids, std::uint64_t position) {
  if (position >= ids.size()) {
    throw TessaroError(ErrorKind::IndexOutOfBounds,
                       std::to_string(position) + ", number of variables is " + std::to_string(ids.size()));
  }
  return ids[position];
}

// Paired arrays of different lengths: ValueError naming them with their lengths, before anything
// is made ("linears and linear_indices differ in length: 3 and 2").
void check_paired_lengths(std::size_t linears, std::size_t linear_indices, std::size_t quads, std::size_t rows,
                          std::size_t cols) {
  const auto text = [](std::size_t n) { return std::to_string(n); };
  if (linears != linear_indices) {
    throw errors::PythonException(PyExc_ValueError, "linears and linear_indices differ in length: " + text(linears) +
                                                        " and " + text(linear_indices));
  }
  if (quads != rows || quads != cols) {
    throw errors::PythonException(PyExc_ValueError, "quads, quads_rows and quads_cols differ in length: " +
                                                        text(quads) + ", " + text(rows) + " and " + text(cols));
  }
}

// The arrays are looked at once every argument is converted; no Python code runs from then on.
model::ModelContent to_ts(const std::vector<std::string>& vars, Vtype vtype, double offset,
                          const Floats& linear_array, const Positions& linear_index_array, const Floats& quad_array,
                          const Positions& quad_row_array, const Positions& quad_column_array,
                          std::optional<std::string> name) {
  tessaro_translate::qubo::check_creatable_vtype(vtype);
  const auto linears = linear_array.view();
  const auto linear_indices = linear_index_array.view();
  const auto quads = quad_array.view();
  const auto quads_rows = quad_row_array.view();
  const auto quads_cols = quad_column_array.view();
  check_paired_lengths(linears.size(), linear_indices.size(), quads.size(), quads_rows.size(), quads_cols.size());
  Model model(std::move(name), tessaro_types::Sense::Minimize);
  std::vector<VarId> ids;
  ids.reserve(vars.size());
  for (const std::string& var : vars) ids.push_back(model.add_var(var, vtype, std::nullopt).id());

  ExpressionBuilder sum(model.environment());
  sum.constant(offset);
  require_contiguous(linear_indices);
  require_contiguous(linears);
  for (std::size_t i = 0; i < linears.size(); ++i) sum.linear(id_at(ids, linear_indices.at(i)), linears.at(i));

  require_contiguous(quads);
  require_contiguous(quads_rows);
  require_contiguous(quads_cols);
  const std::size_t quadratic_count = quads.size();
  sum.reserve(0, quadratic_count);
  {
    const auto env = model.environment().read();
    // The records by id, made once for the squares (`ProductRules::pair` reads none for distinct
    // variables): a lookup per term was half the time of 10^7 terms over 10^6 variables.
    const std::vector<const tessaro_core::Variable*> by_id = tessaro_core::ops::records_by_id(*env);
    const ProductRules rules(*env, by_id);
    for (std::size_t i = 0; i < quadratic_count; ++i) {
      const VarId row = id_at(ids, quads_rows.at(i));
      const VarId column = id_at(ids, quads_cols.at(i));
      sum.product(rules.pair(row, column), quads.at(i));
    }
  }
  model.objective() = sum.build();
  return model::content_of(std::move(model));
}

// The one type of the variables of `model`'s objective (which holds no constraints), read from
// its terms whose bias is not zero (`used`, by id); Vtype when they have several or none, or when
// such a term holds an inverted binary variable. For none, a note says that the model uses no
// variable.
Vtype objective_vtype(const Model& model, const std::vector<bool>& used) {
  const auto env = model.environment().read();
  std::optional<Vtype> vtype;
  bool mixed = false;
  for (VarId id = 0; id < used.size(); ++id) {
    if (!used[id]) continue;
    const Vtype of = env->get(id).vtype;
    mixed = mixed || of == Vtype::InvertedBinary || (vtype && *vtype != of);
    vtype = of;
  }
  if (!vtype) {
    TessaroError error(ErrorKind::Vtype, "variables have different vtypes");
    const double offset = model.objective().offset();
    error.add_note(offset == 0.0 ? std::string("the model uses no variable")
                                 : "the model uses no variable: its objective is the constant " +
                                       tessaro_types::plain_text(offset) +
                                       ", which PyQuboTranslator.from_ts gives as the offset");
    throw error;
  }
  if (mixed) throw TessaroError(ErrorKind::Vtype, "variables have different vtypes");
  return *vtype;
}

// The lists of `from_ts`, made into Python objects once the model is let go: the positions of the
// quadratic terms share one int object per variable position, so that a term costs its float and
// two list slots.
struct BqmLists {
  double offset = 0.0;
  std::vector<double> linear;
  std::vector<double> quadratic;
  std::vector<std::uint32_t> first, second;
  Vtype vtype = Vtype::Binary;
  std::vector<std::string> names;

  frame::PyRef operator()() {
    std::vector<frame::PyRef> ints;
    ints.reserve(names.size());
    for (std::size_t p = 0; p < names.size(); ++p) {
      ints.push_back(frame::PyRef::steal(PyLong_FromSize_t(p)));
      if (!ints.back()) return {};
    }
    const auto shared = [&](std::uint32_t p) { return Py_NewRef(ints[p].get()); };
    frame::PyRef rows = frame::PyRef::steal(frame::list_of(first, shared));
    if (!rows) return {};
    frame::PyRef columns = frame::PyRef::steal(frame::list_of(second, shared));
    if (!columns) return {};
    return frame::PyRef::steal(frame::to_python(std::tuple{offset, std::move(linear), std::move(quadratic),
                                                           std::move(rows), std::move(columns), vtype,
                                                           std::move(names)}));
  }
};

// The model's read lock is held until the lists are built.
BqmLists from_ts(const model::ModelContent& content) {
  const model::ModelRead held = content.cell.read();
  const Model& model = *held;
  tessaro_translate::qubo::check_unconstrained_quadratic_minimization(model);
  const std::vector<bool> used = model.objective().occurrences(true, tessaro_core::Expression::Entries::NonZero).ids;
  const Vtype vtype = objective_vtype(model, used);
  if (vtype != Vtype::Binary && vtype != Vtype::Spin) {
    throw TessaroError(ErrorKind::Vtype, "vtype is not Vtype.BINARY or Vtype.SPIN");
  }

  std::vector<std::string> names;
  std::vector<std::uint32_t> position;
  {
    const std::vector<tessaro_core::VarRef> vars = model.vars();
    const auto env = model.environment().read();
    position.assign(env->next_id(), std::numeric_limits<std::uint32_t>::max());
    names.reserve(vars.size());
    for (const tessaro_core::VarRef& var : vars) {
      if (var.id() >= used.size() || !used[var.id()]) continue;
      position[var.id()] = static_cast<std::uint32_t>(names.size());
      names.push_back(env->get(var.id()).name.str());
    }
  }

  double offset = 0.0;
  std::vector<double> linear(names.size(), 0.0);
  std::vector<double> quadratic;
  std::vector<std::uint32_t> first, second;
  std::size_t stored = 0;  // the quadratic entries, zero ones too: as many as the terms, or more
  if (const auto& store = model.objective().quadratic_store()) {
    for (const auto& row : store->rows()) stored += row.neighborhood.size();
  }
  quadratic.reserve(stored);
  first.reserve(stored);
  second.reserve(stored);
  model.objective().for_each_item([&](const TermView& term) {
    switch (term.ids.size()) {
      case 0: offset = term.bias; break;
      case 1: linear[position[term.ids[0]]] = term.bias; break;
      default:
        first.push_back(position[term.ids[0]]);
        second.push_back(position[term.ids[1]]);
        quadratic.push_back(term.bias);
        break;
    }
    return true;
  });
  return {offset, std::move(linear), std::move(quadratic), std::move(first), std::move(second), vtype,
          std::move(names)};
}

// The coefficient and position arrays refuse other objects with the conversion text.
using FloatsArg = numpy::ArrayArg<double, 1, frame::Mismatch::Conversion>;
using PositionsArg = numpy::ArrayArg<std::uint64_t, 1, frame::Mismatch::Conversion>;

const frame::Block<
    PyBqmTranslator,
    frame::Method<"to_ts(vars, vtype, offset, linears, linear_indices, quads, quads_rows, quads_cols, name)", &to_ts,
                  args::Seq<args::Str>, args::Instance<types::PyVtype>, args::F64, FloatsArg, PositionsArg,
                  FloatsArg, PositionsArg, PositionsArg, frame::OrNone<args::Str>>,
    frame::Method<"from_ts(model)", &from_ts, args::PyModelRef>>
    block;

}  // namespace
}  // namespace tessaro_python::translate
