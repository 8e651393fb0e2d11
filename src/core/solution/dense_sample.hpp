// Filling a dense sample (values by variable id) from values named by variable.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/solution/solution.hpp"
#include "error/error.hpp"

namespace tessaro_core::solution {

// The name of the column that gives `variable`'s values: its own, its partner's for an inverted
// binary, none (null) when that partner is gone or unlinked.
inline const std::string* value_source_name(const Environment& env, const Variable& variable) {
  if (variable.vtype != Vtype::InvertedBinary) return &variable.name.str();
  const Variable* partner = variable.inverted ? env.find(*variable.inverted) : nullptr;
  return partner ? &partner->name.str() : nullptr;
}

// Lengthens `sample` to the environment's next id, then writes every variable's value at its id:
// `value_of(name)` for the others (it throws VariableNotExisting for a name it lacks), 1 - the
// partner's value for an inverted binary (NaN when the partner is gone or unlinked). The caller
// holds the environment's read lock.
template <typename ValueOf>
void fill_dense_sample(const Environment& env, ValueOf&& value_of, std::vector<double>& sample) {
  if (sample.size() < env.next_id()) sample.resize(static_cast<std::size_t>(env.next_id()), 0.0);
  for (const auto& [id, variable] : env.vars()) {
    const std::string* name = value_source_name(env, variable);
    if (name == nullptr) {
      sample[id] = std::numeric_limits<double>::quiet_NaN();
    } else {
      const double value = value_of(*name);
      sample[id] = variable.vtype == Vtype::InvertedBinary ? 1.0 - value : value;
    }
  }
}

// The fill from one row of a solution.
inline void dense_sample_from_view(const Environment& env, const SampleView& view, std::vector<double>& sample) {
  fill_dense_sample(env, [&](const std::string& name) { return view.index_at(name); }, sample);
}

// The value of `expression` on one sample: a dense sample of the environment's size, filled by
// `value_of` under the environment's read lock (released before the evaluation).
template <typename ValueOf>
double evaluate_on_sample(const Expression& expression, ValueOf&& value_of) {
  std::vector<double> sample(expression.env().num_variables(), 0.0);
  {
    const auto env = expression.env().read();
    fill_dense_sample(*env, value_of, sample);
  }
  return expression.evaluate_sample_quick(sample);
}

// The values on rows `start` to `end` (excluded) of a solution into out[0, end - start), in
// order, as a dense sample filled from each row would give them; the first row that fails ends the
// call with its error (`out` then holds no meaning). The caller holds the solution's read lock.
void evaluate_samples(const Expression& expression, const Solution& solution, std::size_t start, std::size_t end,
                      double* out);

// The value on one row of a solution (the caller holds the solution's read lock).
inline double evaluate_sample_view(const Expression& expression, const SampleView& view) {
  double value = 0.0;
  evaluate_samples(expression, view.solution(), view.row(), view.row() + 1, &value);
  return value;
}

}  // namespace tessaro_core::solution
