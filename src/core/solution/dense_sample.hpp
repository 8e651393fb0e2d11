// Filling a dense sample (values by variable id) from values named by variable.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/environment.hpp"
#include "core/solution/solution.hpp"
#include "error/error.hpp"

namespace tessaro_core::solution {

// Lengthens `sample` to the environment's next id, then writes every variable's value at its id:
// `value_of(name)` for the others (it throws VariableNotExisting for a name it lacks), 1 - the
// partner's value for an inverted binary (NaN when the partner is gone or unlinked). The caller
// holds the environment's read lock.
template <typename ValueOf>
void fill_dense_sample(const Environment& env, ValueOf&& value_of, std::vector<double>& sample) {
  if (sample.size() < env.next_id()) sample.resize(static_cast<std::size_t>(env.next_id()), 0.0);
  for (const auto& [id, variable] : env.vars()) {
    double value;
    if (variable.vtype == Vtype::InvertedBinary) {
      const Variable* partner = variable.inverted ? env.find(*variable.inverted) : nullptr;
      value = partner ? 1.0 - value_of(partner->name.str()) : std::numeric_limits<double>::quiet_NaN();
    } else {
      value = value_of(variable.name.str());
    }
    sample[id] = value;
  }
}

// The fill from one row of a solution.
inline void dense_sample_from_view(const Environment& env, const SampleView& view, std::vector<double>& sample) {
  fill_dense_sample(env, [&](const std::string& name) { return view.try_index(name); }, sample);
}

}  // namespace tessaro_core::solution
