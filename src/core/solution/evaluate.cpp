// Evaluating samples and whole solutions against a model.
#include "core/model.hpp"
#include "core/solution/dense_sample.hpp"
#include "core/solution/evaluation_plan.hpp"
#include "types/excerpt.hpp"

namespace tessaro_core {

using solution::SampleView;
using solution::Solution;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

ConstraintCollection Model::violated_constraints(const SampleView& view) const {
  ConstraintCollection violated;
  if (constraints_.empty()) return violated;
  std::vector<std::uint8_t> holds(constraints_.size());
  {
    std::optional<solution::EvaluationPlan> plan;
    {
      auto env = environment_.read();
      plan.emplace(*env, view.solution(), view.row(), view.row() + 1);
    }
    std::size_t k = 0;
    for (const auto& entry : constraints_) plan->add_constraint(entry.second, &holds[k++]);
    plan->run();
  }
  std::size_t k = 0;
  for (const auto& [key, constraint] : constraints_) {
    if (!holds[k++]) violated.add_constraint(constraint, key);
  }
  return violated;
}

namespace {

// What the rows of a solution give: one entry per row in each list.
struct Evaluated {
  std::vector<double> objective;
  std::vector<bool> feasible;
  std::vector<std::vector<bool>> constraints;  // in collection order
  std::vector<std::vector<bool>> bounds;       // in column order
};

// The evaluation of every row of `input` (which has every variable's column).
Evaluated evaluate_rows(const ArcEnv& environment, const Expression& objective, const ConstraintCollection& constraints,
                        const Solution& input) {
  const std::size_t rows = input.num_rows();
  Evaluated out{{}, {}, std::vector<std::vector<bool>>(constraints.size()),
                std::vector<std::vector<bool>>(input.columns().size())};
  if (rows == 0) return out;

  // Everything is resolved before the first row, the errors in the order in which a row-by-row
  // evaluation would meet them: the fill, the objective, the constraints, the columns' variables.
  std::optional<solution::EvaluationPlan> plan;
  {
    auto env = environment.read();
    try {
      plan.emplace(*env, input, 0, rows);
    } catch (TessaroError& error) {
      // Every variable the model uses has a column (checked before): this one is used by no term,
      // typically left out by a sampler that saw only the variables of the terms.
      if (error.kind() == ErrorKind::VariableNotExisting) {
        error.add_note("the model's variable '" + error.text() +
                       "' has no column in the sample: every variable of the model's environment needs one, "
                       "also those that no term of the model uses");
      }
      throw;
    }
  }
  out.objective.resize(rows);
  plan->add_values(objective, out.objective.data());
  // The flags of the constraints, then of the columns, then feasibility.
  std::vector<std::vector<std::uint8_t>> flags(constraints.size() + input.columns().size() + 1,
                                               std::vector<std::uint8_t>(rows));
  std::size_t k = 0;
  for (const auto& entry : constraints) plan->add_constraint(entry.second, flags[k++].data());
  {
    auto env = environment.read();
    for (const auto& [name, column] : input.columns()) {
      const auto id = env->find_name(name);
      if (!id) throw TessaroError(ErrorKind::VariableNotExisting, tessaro_types::excerpt(name));
      plan->add_bounds(column, (*env)[*id].bounds, flags[k++].data());
    }
  }
  plan->run(flags.back().data());

  std::vector<std::vector<bool>> packed = solution::to_bools(flags);
  out.feasible = std::move(packed.back());
  for (k = 0; k < constraints.size(); ++k) out.constraints[k] = std::move(packed[k]);
  for (std::size_t c = 0; c < input.columns().size(); ++c) out.bounds[c] = std::move(packed[k + c]);
  return out;
}

}  // namespace

Solution Model::evaluate_solution(const Solution& input) const {
  input.check_rows();
  for (const VarRef& var : vars()) {
    const std::string name = var.name();
    if (input.columns().find(name) == input.columns().end()) {
      throw TessaroError(ErrorKind::Evaluation,
                         "\nvariable '" + tessaro_types::excerpt(name) + "' is not contained in sample");
    }
  }
  Evaluated evaluated = evaluate_rows(environment_, objective_, constraints_, input);

  Solution out(sense_);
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
  std::optional<EvaluationPlan> plan;
  {
    const auto env = expression.env().read();
    plan.emplace(*env, solution, start, end);
  }
  values.resize(end - start);
  plan->add_values(expression, values.data());
  plan->run();
  return values;
}

}  // namespace tessaro_core::solution
