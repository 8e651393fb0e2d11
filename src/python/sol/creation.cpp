// `PySolution(samples, counts, raw_energies, obj_values, feasible, constraints, variables_bounds,
// timing, sense, env, vtypes, tol)`: every argument must be passed; all but `samples` may be None.
//
// The body builds the solution as a local value, in this order, and the first failure raises:
// empty samples give an empty solution (nothing else is looked at); the lengths of `vtypes`,
// `counts`, `raw_energies` and `obj_values`; the variables (of `env`, else of the active
// environment, else the first sample's keys); the values, sample by sample, into one list per
// variable; the types; the columns; `feasible`, `constraints`, `variables_bounds`; then equal
// samples are folded together.
//
// The rows stay consistent. A sample naming one variable twice (by name and by variable) is
// refused at the second mention; a variable that no sample names gets no column, while one named
// by some samples only is refused; flags or constraint results of another length than the
// columns are refused by the solution itself when they are stored, after every other check and
// before the samples fold.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "core/environment.hpp"
#include "core/string_hash.hpp"
#include "error/error.hpp"
#include "python/args/boolean.hpp"
#include "python/args/elementary.hpp"
#include "python/args/env.hpp"
#include "python/args/sol.hpp"
#include "python/environment/active.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/sol/samples.hpp"
#include "python/sol/sol.hpp"
#include "python/sol/utils.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::sol {
namespace {

using tessaro_core::ArcEnv;
using tessaro_core::solution::Timing;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Sense;

using ConstraintFlags = std::vector<std::vector<std::pair<std::string, bool>>>;
using BoundFlags = std::vector<std::pair<std::string, std::vector<bool>>>;

[[noreturn]] void value_error(const std::string& text) {
  PyErr_SetString(PyExc_ValueError, text.c_str());
  errors::throw_pending();
}

constexpr const char* kVtypeCount = "The number of variables does not match the number of variable types.";

template <class List>
void check_count(const std::optional<List>& list, std::size_t n, const char* text) {
  if (list && list->size() != n) value_error(text);
}

// The variables: those of the environment, in its order, or else the first sample's keys.
std::vector<args::VarKey::Payload> choose_variables(const std::optional<ArcEnv>& source, const SampleTable& samples) {
  std::vector<args::VarKey::Payload> variables;
  if (source) {
    for (std::string& name : collect_var_names(source->vars())) {
      variables.emplace_back(std::in_place_index<args::VarKey::kName>, std::move(name));
    }
  } else {
    variables.reserve(samples.num_entries(0));
    const auto [first, last] = samples.samples[0];
    for (std::size_t e = first; e < last; ++e) variables.push_back(samples.keys[samples.entry_keys[e]].key);
  }
  return variables;
}

// Appends every value to the list of its variable, sample by sample: the entries are checked in
// order, each key resolved to its list once; then a list fed by one key takes that key's values
// whole, and a list fed by several (a name and a variable, equal names in objects of another kind)
// takes them entry by entry.
void distribute(SampleTable& samples, ValueLists& lists) {
  const std::size_t n = samples.num_samples();
  const std::size_t m = samples.num_entries(0);
  std::vector<std::vector<double>*> columns;
  std::vector<const std::string*> names;
  columns.reserve(lists.size());
  names.reserve(lists.size());
  for (auto it = lists.begin(); it != lists.end(); ++it) {
    columns.push_back(&it.value());
    names.push_back(&it->first);
  }
  constexpr std::size_t kUnresolved = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> column_of(samples.keys.size(), kUnresolved);
  std::vector<std::uint32_t> sources(columns.size(), 0);
  // The last sample that gave each column a value, to find a variable named twice in one sample.
  std::vector<std::size_t> last_sample(columns.size(), kUnresolved);
  for (std::size_t s = 0; s < n; ++s) {
    if (samples.num_entries(s) != m) value_error("samples have different lengths.");
    // The keys of the previous sample in the same order pass as they did there.
    if (s > 0 && samples.samples[s] == samples.samples[s - 1]) continue;
    const auto [first, last] = samples.samples[s];
    for (std::size_t e = first; e < last; ++e) {
      const std::uint32_t key = samples.entry_keys[e];
      std::size_t column = column_of[key];
      if (column == kUnresolved) {
        std::string name = args::key_name(samples.keys[key].key);
        const auto found = lists.find(name);
        if (found == lists.end()) throw TessaroError(ErrorKind::VariableNotExisting, std::move(name));
        column = static_cast<std::size_t>(found - lists.begin());
        column_of[key] = column;
        ++sources[column];
      }
      if (last_sample[column] == s) throw TessaroError(ErrorKind::SampleUnexpectedVariable, *names[column]);
      last_sample[column] = s;
    }
  }
  bool mixed = false;
  for (std::size_t key = 0; key < samples.keys.size(); ++key) {
    const std::size_t column = column_of[key];
    if (column == kUnresolved) continue;  // a key no entry names
    if (sources[column] == 1) {
      *columns[column] = std::move(samples.keys[key].values);
    } else {
      mixed = true;
    }
  }
  if (!mixed) return;
  std::vector<std::size_t> next(samples.keys.size(), 0);
  for (const auto& [first, last] : samples.samples) {
    for (std::size_t e = first; e < last; ++e) {
      const std::uint32_t key = samples.entry_keys[e];
      const std::size_t column = column_of[key];
      if (sources[column] > 1) columns[column]->push_back(samples.keys[key].values[next[key]++]);
    }
  }
}

// The type of every variable, in list order: paired with `vtypes`, or read from the environment.
std::vector<Vtype> decide_types(const ValueLists& lists, const std::vector<args::VarKey::Payload>& variables,
                                const std::optional<std::vector<Vtype>>& vtypes, const std::optional<ArcEnv>& source) {
  std::vector<Vtype> types;
  types.reserve(lists.size());
  if (vtypes) {
    if (vtypes->size() != variables.size()) value_error(kVtypeCount);
    const VtypesByName by_name = vtypes_by_name(variables, *vtypes);
    for (const auto& [name, values] : lists) types.push_back(by_name.find(name)->second);
  } else {
    if (!source) {
      throw errors::PythonException(errors::ExceptionClass::PyNoActiveEnvironmentFoundError,
                                    "no active environment found.");
    }
    // A variable without values gets no column, whatever its type.
    for (const auto& [name, values] : lists) types.push_back(values.empty() ? Vtype::Real : source->vtype_of(name));
  }
  return types;
}

// One column per variable that has values; InvertedBinary values are dropped.
void add_columns(Solution& solution, ValueLists& lists, const std::vector<Vtype>& types, std::size_t n,
                 std::optional<double> tol) {
  std::size_t i = 0;
  for (auto it = lists.begin(); it != lists.end(); ++it) {
    const Vtype vtype = types[i++];
    std::vector<double>& values = it.value();
    if (vtype == Vtype::InvertedBinary || values.empty()) continue;
    Solution::check_length("column '" + it->first + "'", values.size(), n);
    solution.add_col(it->first, vtype, std::move(values), tol);
  }
}

// The results of each constraint named in the samples' dicts, in order of first mention.
Solution::Results constraint_results(ConstraintFlags constraints, std::size_t n) {
  if (constraints.size() != n) value_error("constraints length does not match number of samples.");
  Solution::Results results;
  for (auto& sample : constraints) {
    for (auto& [name, flag] : sample) results[std::move(name)].push_back(flag);
  }
  return results;
}

void check_bound_results(const BoundFlags& bounds, std::size_t n) {
  std::size_t i = 0;
  for (const auto& [name, flags] : bounds) {
    if (flags.size() != n) {
      value_error("variables_bounds at index '" + std::to_string(i) + "' length does not match number of samples.");
    }
    ++i;
  }
}

// The flags and results, stored together right before the samples fold: the solution refuses
// a list that does not hold one entry per row of its columns.
void store_results(Solution& solution, std::optional<std::vector<bool>> feasible, Solution::Results constraints,
                   std::optional<BoundFlags> bounds) {
  if (feasible) solution.set_feasible(std::move(feasible));
  for (auto it = constraints.begin(); it != constraints.end(); ++it) {
    solution.set_constraint_result(it->first, std::move(it.value()));
  }
  if (bounds) {
    for (auto& [name, flags] : *bounds) solution.set_variable_bound_result(name, std::move(flags));
  }
}

SolutionCell make_solution(SampleTable samples, std::optional<std::vector<std::uint64_t>> counts,
                           std::optional<std::vector<double>> raw_energies, std::optional<std::vector<double>> obj_values,
                           std::optional<std::vector<bool>> feasible, std::optional<ConstraintFlags> constraints,
                           std::optional<BoundFlags> variables_bounds, std::optional<Timing> timing,
                           std::optional<Sense> sense, std::optional<ArcEnv> env,
                           std::optional<std::vector<Vtype>> vtypes, std::optional<double> tol) {
  Solution solution(sense.value_or(Sense::Minimize));
  if (timing) solution.set_timing(std::move(*timing));
  const std::size_t n = samples.num_samples();
  if (n == 0) return SolutionCell(std::move(solution));

  check_count(vtypes, samples.num_entries(0), kVtypeCount);
  check_count(counts, n, "counts length does not match number of samples.");
  check_count(raw_energies, n, "energies length does not match number of samples.");
  check_count(obj_values, n, "obj_values length does not match number of samples.");
  solution.set_counts(counts ? std::move(*counts) : std::vector<std::uint64_t>(n, 1));
  solution.set_raw_energies(std::move(raw_energies));
  solution.set_obj_values(std::move(obj_values));

  const std::optional<ArcEnv> source = env ? std::move(env) : environment::find_active_environment();
  const std::vector<args::VarKey::Payload> variables = choose_variables(source, samples);
  ValueLists lists = empty_value_lists_by_name(variables);
  distribute(samples, lists);
  const std::vector<Vtype> types = decide_types(lists, variables, vtypes, source);
  add_columns(solution, lists, types, n, tol);

  Solution::Results results;
  if (constraints) results = constraint_results(std::move(*constraints), n);
  if (variables_bounds) check_bound_results(*variables_bounds, n);
  store_results(solution, std::move(feasible), std::move(results), std::move(variables_bounds));
  solution.aggregate();
  return SolutionCell(std::move(solution));
}

using frame::OrNone;

const frame::Block<
    PySolution,
    frame::Constructor<&make_solution, SamplesArg, OrNone<args::Seq<args::U64>>, OrNone<args::Seq<args::F64>>,
                       OrNone<args::Seq<args::F64>>, OrNone<args::Seq<args::BoolScalar>>,
                       OrNone<args::Seq<args::Dict<args::Str, args::BoolScalar>>>,
                       OrNone<args::Dict<args::Str, args::Seq<args::BoolScalar>>>, OrNone<args::TimingArg>,
                       OrNone<args::Instance<types::PySense>>, OrNone<args::PyEnvArg>,
                       OrNone<args::Seq<args::Instance<types::PyVtype>>>, OrNone<args::F64>>>
    creation_block;

}  // namespace
}  // namespace tessaro_python::sol
