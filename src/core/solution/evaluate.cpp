// Evaluating samples and whole solutions against a model.
#include "core/model.hpp"
#include "core/solution/dense_sample.hpp"

namespace tessaro_core {

using solution::Column;
using solution::SampleView;
using solution::Solution;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

ConstraintCollection Model::violated_constraints(const SampleView& view) const {
  ConstraintCollection violated;
  std::vector<double> sample;
  for (const auto& [key, constraint] : constraints_) {
    sample.assign(environment_.num_variables(), 0.0);
    {
      auto env = environment_.read();
      solution::dense_sample_from_view(*env, view, sample);
    }
    if (!constraint.evaluate_sample_quick(sample)) violated.add_constraint(constraint, key);
  }
  return violated;
}

namespace {

// A column with the bounds of its variable, resolved once.
struct ColumnCheck {
  const std::string* name;
  const Column* column;
  std::optional<Bounds> bounds;  // absent: no variable of that name
};

bool within(const Bounds& b, double v) noexcept {
  return (!b.lower.is_bounded() || v >= b.lower.value()) && (!b.upper.is_bounded() || v <= b.upper.value());
}

// What the rows of a solution give: one entry per row in each list.
struct Evaluated {
  std::vector<double> objective;
  std::vector<bool> feasible;
  std::vector<std::vector<bool>> constraints;  // in collection order
  std::vector<std::vector<bool>> bounds;       // in column order
};

// The row-by-row evaluation of `input` (which has every variable's column).
Evaluated evaluate_rows(const ArcEnv& environment, const Expression& objective, const ConstraintCollection& constraints,
                        const Solution& input) {
  const std::size_t rows = input.num_rows();
  Evaluated out{{}, {}, std::vector<std::vector<bool>>(constraints.size()),
                std::vector<std::vector<bool>>(input.columns().size())};
  if (rows == 0) return out;
  out.objective.reserve(rows);
  out.feasible.reserve(rows);

  // Resolve once what every row reads: the column of each environment variable, the variable of
  // each column. Errors keep the order in which a row-by-row evaluation would meet them.
  std::vector<double> sample;
  std::vector<std::pair<VarId, const Column*>> sources;   // variables with a column of their own
  std::vector<std::pair<VarId, const Column*>> inverted;  // inverted binaries: 1 - partner's column
  std::vector<VarId> unlinked;
  std::vector<ColumnCheck> checks;
  {
    auto env = environment.read();
    sample.assign(static_cast<std::size_t>(env->next_id()), 0.0);
    const auto column_of = [&](const std::string& name) -> const Column* {
      auto it = input.columns().find(name);
      if (it == input.columns().end()) throw TessaroError(ErrorKind::VariableNotExisting, name);
      return &it->second;
    };
    for (const auto& [id, variable] : env->vars()) {
      if (variable.vtype == Vtype::InvertedBinary) {
        const Variable* partner = variable.inverted ? env->find(*variable.inverted) : nullptr;
        if (partner) {
          inverted.emplace_back(id, column_of(partner->name.str()));
        } else {
          unlinked.push_back(id);
        }
      } else {
        sources.emplace_back(id, column_of(variable.name.str()));
      }
    }
    for (const auto& [name, column] : input.columns()) {
      auto id = env->find_name(name);
      std::optional<Bounds> bounds;
      if (id) bounds = (*env)[*id].bounds;
      checks.push_back(ColumnCheck{&name, &column, bounds});
    }
  }
  for (VarId id : unlinked) sample[id] = std::numeric_limits<double>::quiet_NaN();

  for (std::size_t row = 0; row < rows; ++row) {
    for (const auto& [id, column] : sources) sample[id] = (*column)[row];
    for (const auto& [id, column] : inverted) sample[id] = 1.0 - (*column)[row];
    out.objective.push_back(objective.evaluate_sample_quick(sample));
    bool ok = true;
    std::size_t k = 0;
    for (const auto& entry : constraints) {
      const bool holds = entry.second.evaluate_sample_quick(sample);
      out.constraints[k++].push_back(holds);
      ok = ok && holds;
    }
    for (std::size_t c = 0; c < checks.size(); ++c) {
      const ColumnCheck& check = checks[c];
      if (!check.bounds) throw TessaroError(ErrorKind::VariableNotExisting, *check.name);
      const bool inside = within(*check.bounds, (*check.column)[row]);
      out.bounds[c].push_back(inside);
      ok = ok && inside;
    }
    out.feasible.push_back(ok);
  }
  return out;
}

}  // namespace

Solution Model::evaluate_solution(const Solution& input) const {
  input.check_rows();
  for (const VarRef& var : vars()) {
    const std::string name = var.name();
    if (input.columns().find(name) == input.columns().end()) {
      throw TessaroError(ErrorKind::Evaluation, "\nvariable '" + name + "' is not contained in sample");
    }
  }
  Evaluated evaluated = evaluate_rows(environment_, objective_, constraints_, input);

  Solution out(input.sense());
  out.set_counts(input.counts());
  out.set_raw_energies(input.raw_energies());
  out.set_timing(input.timing());
  for (const auto& [name, column] : input.columns()) out.store(name, column);
  out.set_obj_values(std::move(evaluated.objective));
  out.set_feasible(std::move(evaluated.feasible));
  std::size_t k = 0;
  for (const auto& entry : constraints_) out.set_constraint_result(entry.first, std::move(evaluated.constraints[k++]));
  k = 0;
  for (const auto& entry : input.columns()) out.set_variable_bound_result(entry.first, std::move(evaluated.bounds[k++]));
  return out;
}

}  // namespace tessaro_core

namespace tessaro_core::solution {

std::vector<double> evaluate_samples(const Expression& expression, const Solution& solution, std::size_t start,
                                     std::size_t end) {
  std::vector<double> values;
  if (start >= end) return values;
  values.reserve(end - start);
  std::vector<double> sample(expression.env().num_variables(), 0.0);
  for (std::size_t row = start; row < end; ++row) {
    {
      const auto env = expression.env().read();
      dense_sample_from_view(*env, SampleView(solution, row), sample);
    }
    values.push_back(expression.evaluate_sample_quick(sample));
  }
  return values;
}

}  // namespace tessaro_core::solution
