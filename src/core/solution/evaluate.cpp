// Evaluating samples and whole solutions against a model.
#include <cstring>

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
    plan->reserve(constraints_.size());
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
  Solution::Results constraints;  // in collection order
  Solution::Results bounds;       // in column order
};

// The keys of the constraints, in collection order.
std::vector<std::string> constraint_keys(const ConstraintCollection& constraints) {
  std::vector<std::string> keys;
  keys.reserve(constraints.size());
  for (const auto& entry : constraints) keys.push_back(entry.first);
  return keys;
}

// The evaluation of every row of `input` (which has every variable's column).
Evaluated evaluate_rows(const ArcEnv& environment, const Expression& objective, const ConstraintCollection& constraints,
                        const Solution& input, NameMatch match) {
  const std::size_t rows = input.num_rows();
  Evaluated out;
  if (rows == 0) {
    // No rows: an empty list for each constraint and each column.
    out.constraints = Solution::Results::from_bytes(constraint_keys(constraints), nullptr, 0);
    out.bounds = Solution::Results::from_bytes(input.variable_names(), nullptr, 0);
    return out;
  }

  // Everything is resolved before the first row, the errors in the order in which a row-by-row
  // evaluation would meet them: the fill, the objective, the constraints, the columns' variables.
  // The environment stays read-locked until the columns have their variables' bounds.
  std::optional<solution::EvaluationPlan> plan;
  std::vector<std::uint8_t> flags;
  std::size_t lists = 0;
  const auto list = [&](std::size_t k) { return flags.data() + k * rows; };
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
    out.objective.resize(rows);
    plan->reserve(1 + constraints.size());
    plan->add_values(objective, out.objective.data());
    // The flags of the constraints, then of the columns, then feasibility, each list's rows in a
    // run of one buffer; the columns' flags true unless a check writes them.
    lists = constraints.size() + input.columns().size() + 1;
    flags.resize(lists * rows);
    std::size_t k = 0;
    for (const auto& entry : constraints) plan->add_constraint(entry.second, list(k++));
    std::memset(list(k), 1, input.columns().size() * rows);
    if (match == NameMatch::Position && plan->columns_follow_variables()) {
      auto column = input.columns().begin();
      for (const auto& entry : env->vars()) plan->add_bounds((column++)->second, entry.second.bounds, list(k++));
    } else {
      // Columns made from the environment follow its order: found without a hash.
      Environment::NameCursor cursor(*env, match);
      for (const auto& [name, column] : input.columns()) {
        const auto* record = cursor.find_record(name);
        if (record == nullptr) throw TessaroError(ErrorKind::VariableNotExisting, tessaro_types::excerpt(name));
        plan->add_bounds(column, record->second.bounds, list(k++));
      }
    }
  }
  plan->run(list(lists - 1));

  out.constraints = Solution::Results::from_bytes(constraint_keys(constraints), list(0), rows);
  out.bounds = Solution::Results::from_bytes(input.variable_names(), list(constraints.size()), rows);
  const std::uint8_t* feasible = list(lists - 1);
  out.feasible.assign(feasible, feasible + rows);
  return out;
}

}  // namespace

void Model::check_variables_have_columns(const Solution& input) const {
  // The variables the model uses: an entry of bias zero uses none, as in the model without it.
  for (const VarRef& var : vars(Expression::Entries::NonZero)) {
    const std::string name = var.name();
    if (input.columns().find(name) == input.columns().end()) {
      throw TessaroError(ErrorKind::Evaluation,
                         "\nvariable '" + tessaro_types::excerpt(name) + "' is not contained in sample");
    }
  }
}

Solution Model::evaluate_solution(const Solution& input, VariableCheck check, NameMatch match) const {
  input.check_rows();
  // Every variable of an environment without gaps and partners is a variable with a column of its
  // own name, which the evaluation of a row finds for each or fails: the model's variables, a part
  // of them, are then listed only to tell which error comes first.
  const EnvSummary summary = environment_.summary();
  const bool deferred = check == VariableCheck::Deferred && input.num_rows() > 0 &&
                        (summary.word() & EnvSummary::kGaps) == 0 && summary.unlinked();
  if (!deferred) check_variables_have_columns(input);
  Evaluated evaluated;
  try {
    evaluated = evaluate_rows(environment_, objective_, constraints_, input, match);
  } catch (const TessaroError&) {
    if (deferred) check_variables_have_columns(input);
    throw;
  }

  Solution out(sense_);
  out.set_counts(input.counts());
  out.set_raw_energies(input.raw_energies());
  out.set_timing(input.timing());
  out.share_columns(input);
  out.set_obj_values(std::move(evaluated.objective));
  out.set_feasible(std::move(evaluated.feasible));
  out.set_constraint_results(std::move(evaluated.constraints));
  out.set_variable_bound_results(std::move(evaluated.bounds));
  return out;
}

}  // namespace tessaro_core

namespace tessaro_core::solution {

void evaluate_samples(const Expression& expression, const Solution& solution, std::size_t start, std::size_t end,
                      double* out) {
  if (start >= end) return;
  std::optional<EvaluationPlan> plan;
  {
    const auto env = expression.env().read();
    plan.emplace(*env, solution, start, end);
  }
  plan->add_values(expression, out);
  plan->run();
}

}  // namespace tessaro_core::solution
