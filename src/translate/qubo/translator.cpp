/*
 * Turns a dense square matrix into a minimising model, and a model back into such a matrix. On the
 * way in, the variable type is checked before the model is made, and the variables are added
 * before the objective, which is built on their environment. On the way back, the model's form and
 * its variable types are checked before storage is claimed; then ids are mapped to consecutive
 * rows, and each term's bias goes into the cells of its rows.
 */
#include "translate/qubo/translator.hpp"

#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "error/error.hpp"

namespace tessaro_translate::qubo {

using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::TermView;
using tessaro_core::VarId;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Vtype;

namespace {

// The one type of the variables the objective's terms of a bias other than zero use, inverted
// binaries included; Binary when they use none.
Vtype single_vtype(const Expression& objective) {
  const std::vector<bool> used = objective.occurrences(true, Expression::Entries::NonZero).ids;
  std::optional<Vtype> found;
  {
    const auto env = objective.env().read();
    for (VarId id = 0; id < used.size(); ++id) {
      if (!used[id]) continue;
      const Vtype vtype = env->get(id).vtype;
      // The first used id sets the type and every later one must match it: a Binary with an
      // InvertedBinary fails here, while inverted binaries alone pass the loop and are refused
      // below.
      if (found && *found != vtype) throw TessaroError(ErrorKind::Vtype, "model's variables must be a single vtype");
      found = vtype;
    }
  }
  if (!found) return Vtype::Binary;
  if (*found != Vtype::Binary && *found != Vtype::Spin) {
    throw TessaroError(ErrorKind::Vtype, "model's vtype must be binary or spin");
  }
  return *found;
}

}  // namespace

void check_unconstrained_quadratic_minimization(const Model& model) {
  // True for any higher-order term with a bias other than 0, also when such biases cancel in sum.
  if (model.objective().has_higher_order()) throw TessaroError(ErrorKind::ModelNotQuadratic);
  if (model.constraints().size() != 0) throw TessaroError(ErrorKind::ModelNotUnconstrained);
  if (model.sense() == tessaro_types::Sense::Maximize) throw TessaroError(ErrorKind::ModelSenseNotMinimize);
}

void check_creatable_vtype(Vtype vtype) {
  if (vtype == Vtype::InvertedBinary) {
    throw TessaroError(ErrorKind::Vtype,
                       "InvertedBinary (an inverted binary variable is made from its partner with '.inv' or '~')");
  }
}

Model QuboTranslator::translate(std::vector<double> matrix, std::size_t n, std::optional<double> offset,
                                std::optional<std::vector<std::string>> names, std::optional<std::string> name,
                                std::optional<Vtype> vtype) {
  const Vtype type = vtype.value_or(Vtype::Binary);
  check_creatable_vtype(type);
  Model model(std::move(name), tessaro_types::Sense::Minimize);
  if (names) {
    if (names->size() != n) {
      throw TessaroError(ErrorKind::VariableNames,
                         "number of variable names does not match number of variables: is " +
                             std::to_string(names->size()) + ", expected " + std::to_string(n));
    }
    for (const std::string& variable : *names) model.add_var(variable, type, std::nullopt);
  } else {
    for (std::size_t i = 0; i < n; ++i) model.add_var("x_" + std::to_string(i), type, std::nullopt);
  }
  // The variables must exist by now: the call gets their count and environment, not their names.
  model.objective() = Expression::from_dense_quadratic(matrix, n, offset, model.environment());
  return model;
}

Qubo QuboTranslator::back_translate(const Model& model) {
  check_unconstrained_quadratic_minimization(model);
  const Expression& objective = model.objective();

  Qubo qubo;
  qubo.vtype = single_vtype(objective);
  qubo.name = model.name();
  qubo.offset = objective.offset();
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> position;
  {
    const auto env = model.environment().read();
    // Ids may have gaps, so each is mapped to a row: with next_id 4 and variables 0, 1 and 3, the
    // table becomes 0, 1, kNone, 2.
    position.assign(env->next_id(), kNone);
    qubo.variable_names.reserve(env->num_variables());
    for (const auto& [id, variable] : env->vars()) {
      position[id] = qubo.variable_names.size();
      qubo.variable_names.push_back(variable.name.str());
    }
  }
  const std::size_t n = qubo.variable_names.size();
  qubo.size = n;
  // Dividing keeps n * n from wrapping to a small size; n is tested first, as an empty environment
  // would divide by zero.
  if (n != 0 && n > qubo.matrix.max_size() / n) throw std::bad_alloc();
  qubo.matrix.assign(n * n, 0.0);

  // Cells are set, not added to.
  const auto env = model.environment().read();
  const auto at = [&](VarId id) {
    // The bound is tested before the table is read. The lookup is there to throw, as such an id
    // has no row to return.
    if (id >= position.size() || position[id] == kNone) env->get(id);  // VariableNotExisting
    return position[id];
  };
  objective.for_each_item([&](const TermView& term) {
    if (term.ids.size() == 1) {
      const std::size_t i = at(term.ids[0]);
      qubo.matrix[i * n + i] = term.bias;
    } else if (term.ids.size() == 2) {
      const std::size_t i = at(term.ids[0]);
      const std::size_t j = at(term.ids[1]);
      // With n = 2 and a bias of 3 on rows 0 and 1, cells 1 and 2 each get 1.5, so a sum over both
      // orders gives 3 again.
      qubo.matrix[i * n + j] = term.bias / 2.0;
      qubo.matrix[j * n + i] = term.bias / 2.0;
    }
    return true;
  });
  return qubo;
}

}  // namespace tessaro_translate::qubo
